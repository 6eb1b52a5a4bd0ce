#include "script/ScriptSource.h"

#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"

#include <cerrno>

void* FileSysScriptSource::Open(const String& name, uint32_t& size)
{
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr || name.Empty())
        return nullptr;
    FileInterface* file = fs->LocateFile(name, FileInterface::kModeRead, 1);
    if (file == nullptr)
        return nullptr;
    // The whole size: a file past 4 GiB (a sparse one another program left) would otherwise show
    // the rest of its size over 4 GiB and load as a short script of its first bytes.
    const int64_t bytes = file->GetSize64();
    if (bytes < 0 || bytes > int64_t(kMaxScriptBytes)) {
        fs->CloseFile(file);
        errno = bytes < 0 ? EIO : EFBIG;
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
