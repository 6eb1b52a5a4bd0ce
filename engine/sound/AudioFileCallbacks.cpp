#include "sound/AudioFileCallbacks.h"

#include "sound/SoundLocks.h"

#include "meta/FileInterface.h"
#include "meta/FileMemory.h"
#include "meta/FileSysBase.h"

#include "audio/AudioResult.h"

#include <climits>

namespace {

// A zip entry reads front to back only, and the audio layer seeks (to a header, back to the
// start of a loop): the entry is read whole into memory, which seeks freely. When it cannot be,
// null, and why goes to the layer as the failure's detail, which the sound data says with its
// refusal.
FileInterface* Seekable(FileInterface* file)
{
    if (!file->IsInZip())
        return file;
    auto* memory = new FileMemory();
    memory->SetName(file->GetName());
    const int size = file->GetSize();
    file->SetSaysDamage(false);
    const int copied = file->CopyTo(*memory);
    const String damage = file->GetDamage();
    FileSysBase::CloseAnyFile(file);
    if (copied != size) {
        audio::SetFailureDetail(damage.Empty() ? "it cannot be read from its zip file" : damage.c_str());
        FileSysBase::CloseAnyFile(memory);
        return nullptr;
    }
    memory->Seek(0, FileInterface::kSeekSet);
    return memory;
}

audio::Result OpenUnder(os::CriticalSection& section, const char* name, uint32_t* fileSize, void** handle)
{
    os::CriticalSectionLock lock(section);
    *fileSize = 0;
    *handle = nullptr;
    FileSysBase* fileSystem = FileSysBase::Get();
    FileInterface* file = fileSystem && name ? fileSystem->OpenByMode(String(name), "rb") : nullptr;
    // A file that does not open is "not found", never a null handle the layer would read through.
    if (!file)
        return audio::Result::kErrFileNotFound;
    file = Seekable(file);
    if (!file)
        return audio::Result::kErrFileBad;
    file->Lock();
    const int64_t size = file->GetSize64();
    file->Unlock();
    // Sound files are read in 32-bit places and counts: a larger one would be seen cut.
    if (size > int64_t(INT_MAX)) {
        audio::SetFailureDetail("it is larger than 2 GB, which this engine does not play");
        FileSysBase::CloseAnyFile(file);
        return audio::Result::kErrFileBad;
    }
    *fileSize = size > 0 ? uint32_t(size) : 0;
    *handle = file;
    return audio::Result::kOk;
}

audio::Result CloseUnder(os::CriticalSection& section, void* handle)
{
    os::CriticalSectionLock lock(section);
    FileSysBase::CloseAnyFile(static_cast<FileInterface*>(handle));
    return audio::Result::kOk;
}

audio::Result ReadUnder(os::CriticalSection& section, void* handle, void* buffer, uint32_t sizeBytes,
                        uint32_t* bytesRead)
{
    os::CriticalSectionLock lock(section);
    const int want = sizeBytes > uint32_t(INT_MAX) ? INT_MAX : int(sizeBytes);
    const int got = static_cast<FileInterface*>(handle)->Read(buffer, want);
    *bytesRead = got > 0 ? uint32_t(got) : 0;
    return *bytesRead != sizeBytes ? audio::Result::kErrFileEof : audio::Result::kOk;
}

audio::Result SeekUnder(os::CriticalSection& section, void* handle, uint32_t position)
{
    os::CriticalSectionLock lock(section);
    if (position > uint32_t(INT_MAX))
        return audio::Result::kErrFileBad;
    const int at = static_cast<FileInterface*>(handle)->Seek(int(position), FileInterface::kSeekSet);
    return at == int(position) ? audio::Result::kOk : audio::Result::kErrFileBad;
}

audio::Result AudOpen(const char* name, uint32_t* fileSize, void** handle, void*)
{
    return OpenUnder(SoundLocks::AudFileCallback(), name, fileSize, handle);
}

audio::Result AudClose(void* handle) { return CloseUnder(SoundLocks::AudFileCallback(), handle); }

audio::Result AudRead(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead)
{
    return ReadUnder(SoundLocks::AudFileCallback(), handle, buffer, sizeBytes, bytesRead);
}

audio::Result AudSeek(void* handle, uint32_t position) { return SeekUnder(SoundLocks::AudFileCallback(), handle, position); }

} // namespace

audio::Result AudioFileOpen(const char* name, uint32_t* fileSize, void** handle, void*)
{
    return OpenUnder(SoundLocks::AudioFile(), name, fileSize, handle);
}

audio::Result AudioFileClose(void* handle) { return CloseUnder(SoundLocks::AudioFile(), handle); }

audio::Result AudioFileRead(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead)
{
    return ReadUnder(SoundLocks::AudioFile(), handle, buffer, sizeBytes, bytesRead);
}

audio::Result AudioFileSeek(void* handle, uint32_t position)
{
    return SeekUnder(SoundLocks::AudioFile(), handle, position);
}

audio::FileCallbacks AudFileCallbacks()
{
    audio::FileCallbacks callbacks;
    callbacks.open = AudOpen;
    callbacks.close = AudClose;
    callbacks.read = AudRead;
    callbacks.seek = AudSeek;
    return callbacks;
}
