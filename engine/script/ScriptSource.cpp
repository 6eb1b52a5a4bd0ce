#include "script/ScriptSource.h"

#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"
#include "meta/FileWin32.h"
#include "os/OsError.h"

#include <cerrno>
#include <cstring>

namespace {

thread_local String tOpenFailure;

} // namespace

String ScriptSource::GetOpenFailure()
{
    return errno != 0 && errno != ENOENT ? String(std::strerror(errno)) : String();
}

String FileSysScriptSource::GetOpenFailure()
{
    return tOpenFailure;
}

void* FileSysScriptSource::Open(const String& name, uint32_t& size)
{
    tOpenFailure = String();
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr || name.Empty())
        return nullptr;
    // The loader's error is the one line: it names what stood at the name, not "not found".
    os::SetLastOsError(os::OsError::Ok);
    FileInterface* file = nullptr;
    {
        FileWin32::QuietOpens quiet;
        file = fs->LocateFile(name, FileInterface::kModeRead, 1);
    }
    if (file == nullptr) {
        const os::OsError error = os::GetLastOsError();
        if (error != os::OsError::Ok && error != os::OsError::NotFound)
            tOpenFailure = String(os::OsErrorText(error));
        return nullptr;
    }
    // The whole size: a file past 4 GiB (a sparse one another program left) would otherwise show
    // the rest of its size over 4 GiB and load as a short script of its first bytes.
    const int64_t bytes = file->GetSize64();
    if (bytes < 0 || bytes > int64_t(kMaxScriptBytes)) {
        fs->CloseFile(file);
        errno = bytes < 0 ? EIO : EFBIG;
        tOpenFailure = String(std::strerror(errno));
        return nullptr;
    }
    size = uint32_t(bytes);
    file->SetSaysDamage(false);
    return file;
}

bool FileSysScriptSource::Read(void* handle, void* buffer, uint32_t size)
{
    FileInterface* file = static_cast<FileInterface*>(handle);
    if (size == 0)
        return true;
    if (size > 0x7FFFFFFFu || file->Seek(0, FileInterface::kSeekSet) != 0)
        return false;
    return file->Read(buffer, int(size)) == int(size);
}

String FileSysScriptSource::GetReadFailure(void* handle)
{
    const String damage = static_cast<FileInterface*>(handle)->GetDamage();
    return damage.Empty() ? ScriptSource::GetReadFailure(handle) : damage;
}

void FileSysScriptSource::Close(void* handle)
{
    FileInterface* file = static_cast<FileInterface*>(handle);
    if (FileSysBase* fs = FileSysBase::Get())
        fs->CloseFile(file);
}

bool FileSysScriptSource::Exists(const String& name)
{
    FileSysBase* fs = FileSysBase::Get();
    return fs != nullptr && !name.Empty() && fs->ExistFile(name);
}
