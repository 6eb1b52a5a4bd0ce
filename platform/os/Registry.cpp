#include "os/Registry.h"

#include "os/AtomicFile.h"
#include "os/HeldFolder.h"
#include "os/File.h"
#include "os/KnownFolders.h"
#include "os/PutInPlace.h"
#include "os/TextForm.h"
#include "os/Utf8Decode.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace os {

namespace {

constexpr int64_t kMaxFileSize = 1 << 20;

// What another copy of the engine holds the lock for is one read and one write of a small file: a
// few short tries wait that out. A lock held longer is another program's, and the write is refused
// at once rather than holding the game's frame.
constexpr int kLockTries = 5;
constexpr auto kLockPause = std::chrono::milliseconds(1);

// Moves what is at name (in folderFd), whatever it is and never following it, aside to name +
// ".damaged" in the same folder, over a file or link set aside before; when that name holds
// something a rename cannot go over (a folder), to a fresh numbered name beside it. The set-aside
// name, or empty when it could not be moved.
std::string SetAside(int folderFd, const std::string& name)
{
    std::string aside = name + ".damaged";
    if (PutFileInPlace(folderFd, name, folderFd, aside, PutMode::Replace) == OsError::Ok)
        return aside;
    for (int number = 2; number < 100; ++number) {
        aside = name + "." + std::to_string(number) + ".damaged";
        const OsError error = PutFileInPlace(folderFd, name, folderFd, aside, PutMode::KeepExisting);
        if (error == OsError::Ok)
            return aside;
        if (error != OsError::AlreadyExists)
            break;
    }
    return std::string();
}

// Whether what is at name (in folderFd) is anything but a plain file: a link, a folder, a pipe, a
// socket or a device holds no settings of ours, and nothing follows it.
bool HoldsNoPlainFile(int folderFd, const std::string& name)
{
    struct stat st {};
    return fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode);
}

// The lock lives beside the file: the file itself is replaced on every write, so it cannot
// carry a lock.
class WriteLock {
public:
    WriteLock(const std::string& file, std::string& report)
    {
        const std::string lockPath = file + ".lock";
        ParentFolder folder;
        if (mError = folder.Open(lockPath); mError != OsError::Ok) {
            report = "the folder of \"" + lockPath + "\" cannot be reached: " + OsErrorText(mError);
            return;
        }
        const int at = folder.GetDescriptor();
        const std::string& name = folder.GetName();
        for (int attempt = 0;; ++attempt) {
            mFd = openat(at, name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
            const int code = mFd < 0 ? errno : 0;
            if (mFd >= 0 && IsOnlyNameOf(at, name, mFd))
                break;
            if (mFd >= 0)
                close(mFd);
            mFd = -1;
            // Only a plain file of one name is a lock. A link (ELOOP), a folder (EISDIR), a socket
            // (ENXIO), a pipe or a file with other names at the lock's name holds nothing the engine
            // needs: it is set aside once and a lock made anew.
            const bool foreign = code == 0 || code == ELOOP || code == EISDIR || code == ENXIO;
            if (!foreign || attempt > 0) {
                mError = code != 0 ? FailFromErrno(code) : Fail(OsError::Unsupported);
                report = "\"" + lockPath + "\" cannot be used as the lock: " + OsErrorText(mError);
                return;
            }
            const std::string aside = SetAside(at, name);
            if (aside.empty()) {
                mError = Fail(OsError::Unsupported);
                report = "\"" + lockPath + "\" is no lock file (a link, a folder, a pipe or a file with other "
                         "names) and could not be set aside";
                return;
            }
            report = "\"" + lockPath + "\" was no lock file (a link, a folder, a pipe or a file with other "
                     "names); it was set aside as \"" + lockPath.substr(0, lockPath.size() - name.size()) + aside + "\"";
        }
        for (int attempt = 0; attempt < kLockTries; ++attempt) {
            if (flock(mFd, LOCK_EX | LOCK_NB) == 0)
                return;
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            std::this_thread::sleep_for(kLockPause);
        }
        mError = Fail(OsError::Locked);
        report = "\"" + lockPath + "\" is locked by another program";
    }
    ~WriteLock()
    {
        if (mFd >= 0)
            close(mFd);
    }
    OsError GetError() const { return mError; }

private:
    int mFd = -1;
    OsError mError = OsError::Ok;
};

// A control character would split the file's structure, a byte that is not UTF-8 make it no text.
bool HasControlBreak(std::string_view text)
{
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        char32_t decoded = 0;
        const size_t length = c >= 0x80 ? DecodeUtf8At(text, at, decoded) : 1;
        if (c < 0x20 || c == 0x7f || length == 0)
            return true;
        at += length - 1;
    }
    return false;
}

// The file's folders, made from the held folder above them one name at a time, never through a link.
OsError MakeParentFolders(const std::string& file)
{
    ParentFolder folder;
    return folder.Open(file, true);
}

// The engine's own folder in the config folder, made (never through a link) and held, or kept as
// it was held: what another program puts at its name later takes none of the writes. One removed
// since is made and held anew from the folder above it.
OsError HoldOwnFolder(const std::string& file)
{
    const std::string folder = file.substr(0, file.find_last_of('/'));
    if (IsFolderHeld(folder) && HoldFolderOnce(folder) == OsError::Ok)
        return OsError::Ok;
    ParentFolder above;
    if (const OsError error = above.Open(folder, true); error != OsError::Ok)
        return error;
    OsError error = OsError::Ok;
    const int fd = OpenChildFolder(above.GetDescriptor(), above.GetName(), true, 0700, error);
    if (fd < 0)
        return error;
    return HoldOpenedFolder(folder, fd, fcntl(above.GetDescriptor(), F_DUPFD_CLOEXEC, 0));
}

}  // namespace

Registry Registry::ForUser()
{
    std::string config;
    if (GetKnownFolderPath(KnownFolder::Config, config) != OsError::Ok)
        return Registry(std::string());  // no home at all: every call fails
    // The engine's folder in it is reached from the config folder held once, as the user-data
    // folder is: a link put at "zarn" later is refused, never followed.
    std::string made;
    if (GetKnownFolder(KnownFolder::Config, true, made) == OsError::Ok)
        HoldFolderOnce(made);
    Registry registry(config + "/zarn/registry.cfg");
    registry.mbHoldsItsFolder = true;
    return registry;
}

void Registry::Note(std::string_view text) const
{
    if (!mProblem.empty())
        mProblem += "; ";
    mProblem += text;
}

OsError Registry::Refuse(OsError error, std::string_view why) const
{
    Note("\"" + mFile + "\" " + std::string(why));
    return Fail(error);
}

OsError Registry::Load(RegistryText& text) const
{
    File file;
    OsError error = file.Open(mFile, FileMode::ReadExisting);
    if (error == OsError::NotFound)
        return error;
    if (error != OsError::Ok)
        return Refuse(error, std::string("cannot be opened: ") + OsErrorText(error));
    int64_t size = file.GetSize();
    if (size < 0)
        return Refuse(OsError::BadData, "has no size it can be read by");
    if (size > kMaxFileSize)
        return Refuse(OsError::BadData, "holds " + std::to_string(size) + " bytes, more than the " +
                                            std::to_string(kMaxFileSize) + " a registry file may hold");
    std::string contents(size_t(size), '\0');
    if (file.Read(contents.data(), contents.size()) != contents.size()) {
        error = file.GetError() == OsError::Ok ? OsError::BadData : file.GetError();
        return Refuse(error, std::string("cannot be read to its end: ") + OsErrorText(error));
    }
    // An installer or the system's registry editor may leave it with a byte-order mark or in UTF-16.
    std::string_view decoded;
    std::string storage, why;
    if (!DecodeText(contents, decoded, storage, why))
        return Refuse(OsError::BadData, why);
    text.Parse(decoded);
    return OsError::Ok;
}

OsError Registry::OpenKey(RegistryHive hive, std::string_view subKey) const
{
    mProblem.clear();
    RegistryText text;
    OsError error = Load(text);
    if (error != OsError::Ok)
        return error;
    return text.HasKey(hive, subKey) ? OsError::Ok : Fail(OsError::NotFound);
}

OsError Registry::ReadValue(RegistryHive hive, std::string_view subKey, std::string_view name, RegistryValue& out) const
{
    mProblem.clear();
    RegistryText text;
    OsError error = Load(text);
    if (error != OsError::Ok)
        return error;
    const RegistryValue* value = text.FindValue(hive, subKey, name);
    if (!value)
        return Fail(OsError::NotFound);
    out = *value;
    return OsError::Ok;
}

OsError Registry::ReadString(RegistryHive hive, std::string_view subKey, std::string_view name, std::string& out) const
{
    RegistryValue value;
    OsError error = ReadValue(hive, subKey, name, value);
    if (error != OsError::Ok)
        return error;
    if (value.type != RegistryType::String)
        return Fail(OsError::WrongType);
    out = std::move(value.text);
    return OsError::Ok;
}

OsError Registry::ReadDword(RegistryHive hive, std::string_view subKey, std::string_view name, uint32_t& out) const
{
    RegistryValue value;
    OsError error = ReadValue(hive, subKey, name, value);
    if (error != OsError::Ok)
        return error;
    if (value.type != RegistryType::Dword)
        return Fail(OsError::WrongType);
    out = value.number;
    return OsError::Ok;
}

OsError Registry::WriteString(RegistryHive hive, std::string_view subKey, std::string_view name, std::string_view text)
{
    RegistryValue value;
    value.type = RegistryType::String;
    value.text = text;
    return Write(hive, subKey, name, value);
}

OsError Registry::WriteDword(RegistryHive hive, std::string_view subKey, std::string_view name, uint32_t number)
{
    RegistryValue value;
    value.type = RegistryType::Dword;
    value.number = number;
    return Write(hive, subKey, name, value);
}

OsError Registry::WriteBinary(RegistryHive hive, std::string_view subKey, std::string_view name, std::string_view bytes)
{
    RegistryValue value;
    value.type = RegistryType::Binary;
    value.text = bytes;
    return Write(hive, subKey, name, value);
}

OsError Registry::Write(RegistryHive hive, std::string_view subKey, std::string_view name, const RegistryValue& value)
{
    mProblem.clear();
    // Values and names are escaped; a key is written as it is.
    if (RegistryText::NormalizeKey(subKey).empty() || HasControlBreak(subKey))
        return Fail(OsError::BadName);
    if (mFile.empty())
        return Fail(OsError::NotFound);
    OsError error = mbHoldsItsFolder ? HoldOwnFolder(mFile) : OsError::Ok;
    if (error == OsError::Ok)
        error = MakeParentFolders(mFile);
    if (error != OsError::Ok)
        return Refuse(error, std::string("cannot have its folder made: ") + OsErrorText(error));
    std::string lockNote;
    WriteLock lock(mFile, lockNote);
    if (!lockNote.empty())
        Note(lockNote);
    if (lock.GetError() != OsError::Ok)
        return lock.GetError();
    RegistryText text;
    ParentFolder folder;
    const bool foreign = folder.Open(mFile) == OsError::Ok && HoldsNoPlainFile(folder.GetDescriptor(), folder.GetName());
    error = Load(text);
    if (foreign || error == OsError::BadData) {
        // What this layer cannot read as settings (too large, no text; a link, a folder, a pipe, a
        // socket or a device another program put there) would refuse every write for good: it is
        // kept whole under another name, never followed, and a fresh file begun.
        const char* why = !foreign ? "too large or not text" : "not a plain file";
        const std::string aside = folder.GetDescriptor() >= 0 ? SetAside(folder.GetDescriptor(), folder.GetName())
                                                              : std::string();
        if (aside.empty()) {
            Note("\"" + mFile + "\" cannot be read as settings (" + why + ") and could not be set aside");
            return error == OsError::Ok ? Fail(OsError::Unsupported) : error;
        }
        Note("\"" + mFile + "\" could not be read as settings (" + why + "); it was set aside as \"" +
             mFile.substr(0, mFile.size() - folder.GetName().size()) + aside + "\" and a fresh file begun");
        text = RegistryText();
        error = OsError::NotFound;
    }
    if (error != OsError::Ok && error != OsError::NotFound)
        return error;  // never replace a file that could not be read
    text.SetValue(hive, subKey, name, value);
    std::string contents = text.Render();
    // A file the reader would refuse would take every key with it at the next read.
    if (int64_t(contents.size()) > kMaxFileSize)
        return Fail(OsError::NoSpace);
    error = WriteFileAtomically(mFile, contents.data(), contents.size());
    if (error != OsError::Ok)
        return Refuse(error, std::string("cannot be written: ") + OsErrorText(error));
    return OsError::Ok;
}

}  // namespace os
