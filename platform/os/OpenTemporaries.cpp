#include "os/OpenTemporaries.h"

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

struct Listed {
    int mFolder = -1;  // a duplicate, held until the entry goes
    dev_t mDevice = 0;
    ino_t mInode = 0;
    std::string mName;
};

std::mutex sMutex;
std::vector<Listed> sListed;
bool sClosed = false;

bool FolderIdentity(int folderFd, dev_t& device, ino_t& inode)
{
    struct stat st {};
    if (fstat(folderFd, &st) != 0)
        return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

// Entries whose name has gone by another way (a failed write removes its own) leave the list here,
// so it holds no more than the writes in flight.
void DropGoneLocked()
{
    for (size_t i = 0; i < sListed.size();) {
        struct stat st {};
        if (fstatat(sListed[i].mFolder, sListed[i].mName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            close(sListed[i].mFolder);
            sListed[i] = std::move(sListed.back());
            sListed.pop_back();
        } else {
            ++i;
        }
    }
}

}  // namespace

bool NoteTemporaryMade(int folderFd, const std::string& name)
{
    Listed entry;
    if (!FolderIdentity(folderFd, entry.mDevice, entry.mInode))
        return true;  // nothing to hold it by; the next start's sweep still finds it
    std::lock_guard lock(sMutex);
    if (sClosed)
        return false;
    DropGoneLocked();
    entry.mFolder = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (entry.mFolder < 0)
        return true;
    entry.mName = name;
    sListed.push_back(std::move(entry));
    return true;
}

void ForgetTemporary(int folderFd, const std::string& name)
{
    dev_t device = 0;
    ino_t inode = 0;
    if (!FolderIdentity(folderFd, device, inode))
        return;
    std::lock_guard lock(sMutex);
    for (size_t i = 0; i < sListed.size(); ++i) {
        if (sListed[i].mDevice == device && sListed[i].mInode == inode && sListed[i].mName == name) {
            close(sListed[i].mFolder);
            sListed[i] = std::move(sListed.back());
            sListed.pop_back();
            return;
        }
    }
}

int RemoveUnfinishedTemporaries()
{
    std::lock_guard lock(sMutex);
    sClosed = true;
    int removed = 0;
    for (Listed& entry : sListed) {
        struct stat st {};
        if (fstatat(entry.mFolder, entry.mName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            unlinkat(entry.mFolder, entry.mName.c_str(), 0) == 0)
            ++removed;
        close(entry.mFolder);
    }
    sListed.clear();
    return removed;
}

void ReopenTemporaries()
{
    std::lock_guard lock(sMutex);
    sClosed = false;
}

}  // namespace os
