#include "os/Registry.h"

#include "os/AtomicFile.h"
#include "os/HeldFolder.h"
#include "os/File.h"
#include "os/KnownFolders.h"
#include "os/TextForm.h"
#include "os/Utf8Decode.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace os {

namespace {

constexpr int64_t kMaxFileSize = 1 << 20;

// The lock lives beside the file: the file itself is replaced on every write, so it cannot
// carry a lock.
class WriteLock {
public:
    explicit WriteLock(const std::string& file)
    {
        ParentFolder folder;
        if (folder.Open(file + ".lock") == OsError::Ok)
            mFd = openat(folder.GetDescriptor(), folder.GetName().c_str(),
                         O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (mFd < 0) {
            mError = FailFromErrno(errno);
            return;
        }
        // Bounded: a writer that hangs elsewhere must not hang this one.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (flock(mFd, LOCK_EX | LOCK_NB) == 0)
                return;
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        mError = Fail(OsError::Locked);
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
    return Registry(config + "/zarn/registry.cfg");
}

OsError Registry::Refuse(OsError error, std::string_view why) const
{
    mProblem = "\"" + mFile + "\" ";
    mProblem += why;
    return Fail(error);
}

OsError Registry::Load(RegistryText& text) const
{
    mProblem.clear();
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
    RegistryText text;
    OsError error = Load(text);
    if (error != OsError::Ok)
        return error;
    return text.HasKey(hive, subKey) ? OsError::Ok : Fail(OsError::NotFound);
}

OsError Registry::ReadValue(RegistryHive hive, std::string_view subKey, std::string_view name, RegistryValue& out) const
{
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
    OsError error = MakeParentFolders(mFile);
    if (error != OsError::Ok)
        return Refuse(error, std::string("cannot have its folder made: ") + OsErrorText(error));
    WriteLock lock(mFile);
    if (lock.GetError() != OsError::Ok)
        return Refuse(lock.GetError(), std::string("cannot be locked for the write: ") + OsErrorText(lock.GetError()));
    RegistryText text;
    error = Load(text);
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
