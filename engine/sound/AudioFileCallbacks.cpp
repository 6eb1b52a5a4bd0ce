#include "sound/AudioFileCallbacks.h"

#include "sound/SoundLocks.h"

#include "resources/FileInterface.h"
#include "resources/FileSysBase.h"

#include <climits>

audio::Result AudioFileOpen(const char* name, uint32_t* fileSize, void** handle)
{
    os::CriticalSectionLock lock(SoundLocks::AudioFile());
    *fileSize = 0;
    *handle = nullptr;
    FileSysBase* fileSystem = FileSysBase::Get();
    FileInterface* file = fileSystem && name ? fileSystem->OpenByMode(String(name), "rb") : nullptr;
    // A file that does not open is "not found", never a null handle the layer would read through.
    if (!file)
        return audio::Result::kErrFileNotFound;
    const int size = file->GetSize();
    *fileSize = size > 0 ? uint32_t(size) : 0;
    *handle = file;
    return audio::Result::kOk;
}

audio::Result AudioFileClose(void* handle)
{
    os::CriticalSectionLock lock(SoundLocks::AudioFile());
    FileInterface* file = static_cast<FileInterface*>(handle);
    if (FileSysBase* fileSystem = FileSysBase::Get()) {
        fileSystem->CloseFile(file);
    } else {
        file->Close();
        delete file;
    }
    return audio::Result::kOk;
}

audio::Result AudioFileRead(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead)
{
    os::CriticalSectionLock lock(SoundLocks::AudioFile());
    const int want = sizeBytes > uint32_t(INT_MAX) ? INT_MAX : int(sizeBytes);
    const int got = static_cast<FileInterface*>(handle)->Read(buffer, want);
    *bytesRead = got > 0 ? uint32_t(got) : 0;
    return *bytesRead != sizeBytes ? audio::Result::kErrFileEof : audio::Result::kOk;
}

audio::Result AudioFileSeek(void* handle, uint32_t position)
{
    os::CriticalSectionLock lock(SoundLocks::AudioFile());
    if (position > uint32_t(INT_MAX))
        return audio::Result::kErrFileBad;
    const int at = static_cast<FileInterface*>(handle)->Seek(int(position), FileInterface::kSeekSet);
    return at == int(position) ? audio::Result::kOk : audio::Result::kErrFileBad;
}
