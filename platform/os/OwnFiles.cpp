/*
 * Remembers which files this program made, so that a later open descriptor can be recognised as
 * one of them. NoteOwnFile leaves two traces: an extended attribute on the file, which can outlive
 * the process, and an entry in a bounded map, which serves where the attribute could not be
 * stored. IsOwnFile accepts either, but only if it agrees with the file's present identity. The
 * map and its counter are shared under gOwnMutex.
 */
#include "os/OwnFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unordered_map>
#include <vector>

namespace os {

namespace {

constexpr const char* kMarkName = "user.zarn.made";

struct OwnKey {
    dev_t dev;
    ino_t ino;
    bool operator==(const OwnKey&) const = default;
};
struct OwnKeyHash {
    size_t operator()(const OwnKey& key) const
    {
        // The multiplication spreads neighbouring inode numbers over the whole word before the
        // device is mixed in.
        return std::hash<uint64_t>()(uint64_t(key.ino) * 0x9E3779B97F4A7C15ull ^ uint64_t(key.dev));
    }
};

// An inode number and what tells this inode from an earlier one of the same number: its birth
// time, else its generation. Without either, an identity proves nothing and is never remembered.
struct Identity {
    OwnKey key {};
    uint64_t birth = 0;
    bool known = false;
};

// False only when statx fails. True with known unset means the key is valid but nothing tells a
// reused inode number apart.
bool IdentityOf(int fd, Identity& out)
{
    struct statx st {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0)
        return false;
    out.key = OwnKey{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
    // A file system without birth times leaves this bit clear, so the field may be read only after
    // the check.
    if (st.stx_mask & STATX_BTIME) {
        out.birth = uint64_t(st.stx_btime.tv_sec) * 1000000000u + st.stx_btime.tv_nsec;
        out.known = true;
        return true;
    }
    long generation = 0;
    if (ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
        // The top bit keeps generations apart from birth times: present-day nanosecond counts are
        // near 2^61, well below 2^63.
        out.birth = (uint64_t(1) << 63) | uint32_t(generation);
        out.known = true;
    }
    return true;
}

// The mark's bytes: the inode number and its birth, little-endian.
void MarkOf(const Identity& identity, unsigned char (&mark)[16])
{
    for (int i = 0; i < 8; ++i) {
        mark[i] = static_cast<unsigned char>(uint64_t(identity.key.ino) >> (8 * i));
        mark[8 + i] = static_cast<unsigned char>(identity.birth >> (8 * i));
    }
}

struct Remembered {
    uint64_t birth;
    uint64_t made;  // the order in which files were noted
};

std::mutex gOwnMutex;
std::unordered_map<OwnKey, Remembered, OwnKeyHash> gOwnFiles;
uint64_t gOwnMade = 0;

}  // namespace

void NoteOwnFile(int fd)
{
    Identity identity;
    if (!IdentityOf(fd, identity))
        return;
    unsigned char mark[16];
    MarkOf(identity, mark);
    // The result is ignored on purpose: where attributes are refused, the map entry below still
    // holds the file for this process.
    fsetxattr(fd, kMarkName, mark, sizeof mark, 0);
    if (!identity.known)
        return;
    std::lock_guard lock(gOwnMutex);
    // Noting a file already in the map adds no entry, so it never forces others out.
    if (gOwnFiles.size() >= kMaxOwnFiles && gOwnFiles.find(identity.key) == gOwnFiles.end()) {
        std::vector<uint64_t> order;
        order.reserve(gOwnFiles.size());
        for (const auto& [own, file] : gOwnFiles)
            order.push_back(file.made);
        // Finds the median age without a full sort and drops what is older. With made values 1 to
        // 8, keepFrom is 5 and 5 to 8 stay, so this scan is paid only once per many new files.
        std::nth_element(order.begin(), order.begin() + order.size() / 2, order.end());
        const uint64_t keepFrom = order[order.size() / 2];
        std::erase_if(gOwnFiles, [keepFrom](const auto& entry) { return entry.second.made < keepFrom; });
    }
    gOwnFiles[identity.key] = Remembered{identity.birth, ++gOwnMade};
}

bool IsOwnFile(int fd)
{
    Identity identity;
    if (!IdentityOf(fd, identity))
        return false;
    unsigned char mark[16], found[16];
    MarkOf(identity, mark);
    // The mark must be exactly 16 bytes and match this file's own inode and birth, so a mark
    // copied along to a file with another inode does not count.
    if (fgetxattr(fd, kMarkName, found, sizeof found) == ssize_t(sizeof found) &&
        std::memcmp(mark, found, sizeof mark) == 0)
        return true;
    if (!identity.known)
        return false;
    std::lock_guard lock(gOwnMutex);
    const auto remembered = gOwnFiles.find(identity.key);
    // The birth is compared as well because an inode number can be reused after its file is
    // deleted.
    return remembered != gOwnFiles.end() && remembered->second.birth == identity.birth;
}

void ForgetOwnFileAt(int folderFd, const char* name)
{
    struct statx st {};
    // Call this while the name still exists, since the file is looked up by it. A file with
    // further hard links lives on after losing one name, so its entry stays.
    if (statx(folderFd, name, AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_TYPE | STATX_NLINK, &st) != 0 ||
        !S_ISREG(st.stx_mode) || st.stx_nlink > 1)
        return;
    const OwnKey key {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
    std::lock_guard lock(gOwnMutex);
    gOwnFiles.erase(key);
}

// Counts map entries only; files recognised by their attribute alone are not included.
size_t CountOwnFiles()
{
    std::lock_guard lock(gOwnMutex);
    return gOwnFiles.size();
}

}  // namespace os
