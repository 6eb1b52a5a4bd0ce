#pragma once
// The bytes of one sound, read through file callbacks (the caller's, or the host's files when
// none are given). The view starts at the sound's data offset and never reaches past the file's
// end, whatever a header inside it claims.

#include "audio/AudioTypes.h"

#include <memory>

namespace audio {

class SoundFile {
public:
    // offset: where the sound starts; length: its bytes from there (0 = to the end). Refused with
    // kErrFileBad when they reach past the file's end.
    static Result Open(const char* name, const FileCallbacks& callbacks, uint32_t offset, uint32_t length,
                       std::unique_ptr<SoundFile>& file);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    uint32_t GetSize() const { return mSize; }
    uint32_t Tell() const { return mPosition; }
    uint32_t Remaining() const { return mSize - mPosition; }
    // Up to count bytes from the current position; fewer only at the end or when a read fails.
    uint32_t Read(void* buffer, uint32_t count);
    bool ReadExact(void* buffer, uint32_t count) { return Read(buffer, count) == count; }
    // False, with the position unchanged, past the end.
    bool Seek(uint32_t position);
    bool Skip(uint32_t count) { return count <= Remaining() && Seek(mPosition + count); }
    // Narrows the view to its first `size` bytes (what follows the sound's data is not its own).
    void Shorten(uint32_t size)
    {
        if (size < mSize)
            mSize = size;
        if (mPosition > mSize)
            mPosition = mSize;
    }

    // The host's files, for a system that was given no callbacks.
    static FileCallbacks HostCallbacks();

private:
    SoundFile() = default;

    FileCallbacks mCallbacks;
    void* mpHandle = nullptr;
    uint32_t mOffset = 0;
    uint32_t mSize = 0;
    uint32_t mPosition = 0;
    uint32_t mCallerPosition = 0;  // where the caller's file stands, so that sequential reads skip the seek
};

} // namespace audio
