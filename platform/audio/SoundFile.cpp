/*
 * Gives a sound a read position of its own over a span of a file reached through callbacks, so a
 * sound packed inside a larger file reads as if it were alone. Open fixes the span, Seek moves
 * mPosition without touching the file, and Read seeks the file when mCallerPosition shows it
 * stands elsewhere. HostCallbacks supplies the callbacks for plain files, through C stdio.
 */
#include "audio/SoundFile.h"

#include <cstdio>

namespace audio {

namespace {

Result HostOpen(const char* name, uint32_t* fileSize, void** handle, void* /*userData*/)
{
    std::FILE* file = std::fopen(name, "rb");
    if (!file)
        return Result::kErrFileNotFound;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size > long(UINT32_MAX))
        SetFailureDetail("it is larger than 4 GB, which this engine does not play");
    if (size < 0 || size > long(UINT32_MAX) || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return Result::kErrFileBad;
    }
    *fileSize = uint32_t(size);
    *handle = file;
    return Result::kOk;
}

Result HostClose(void* handle)
{
    std::fclose(static_cast<std::FILE*>(handle));
    return Result::kOk;
}

// A short read reports the end of the file but still sets the count, which SoundFile::Read keeps.
Result HostRead(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead)
{
    *bytesRead = uint32_t(std::fread(buffer, 1, sizeBytes, static_cast<std::FILE*>(handle)));
    return *bytesRead == sizeBytes ? Result::kOk : Result::kErrFileEof;
}

Result HostSeek(void* handle, uint32_t position)
{
    return std::fseek(static_cast<std::FILE*>(handle), long(position), SEEK_SET) == 0 ? Result::kOk
                                                                                       : Result::kErrFileBad;
}

} // namespace

FileCallbacks SoundFile::HostCallbacks()
{
    FileCallbacks callbacks;
    callbacks.open = HostOpen;
    callbacks.close = HostClose;
    callbacks.read = HostRead;
    callbacks.seek = HostSeek;
    return callbacks;
}

Result SoundFile::Open(const char* name, const FileCallbacks& callbacks, uint32_t offset, uint32_t length,
                       std::unique_ptr<SoundFile>& file)
{
    file.reset();
    if (!name || !callbacks.IsSet())
        return Result::kErrInvalidParam;
    uint32_t fileSize = 0;
    void* handle = nullptr;
    Result result = callbacks.open(name, &fileSize, &handle, callbacks.userData);
    if (result != Result::kOk)
        return result == Result::kErrFileBad ? result : Result::kErrFileNotFound;
    if (!handle)
        return Result::kErrFileNotFound;
    // The handle has an owner from here on, so a span refused below still closes it.
    std::unique_ptr<SoundFile> opened(new SoundFile);
    opened->mCallbacks = callbacks;
    opened->mpHandle = handle;
    // The offset is tested first, so fileSize - offset cannot wrap. In a file of 1000 bytes,
    // offset 200 and length 0 give the remaining 800, and a length of 801 is refused.
    if (offset > fileSize || (length != 0 && length > fileSize - offset))
        return Result::kErrFileBad;
    opened->mOffset = offset;
    opened->mSize = length != 0 ? length : fileSize - offset;
    // The caller's file starts at 0; reach the sound's start on the first read.
    opened->mCallerPosition = offset == 0 ? 0 : UINT32_MAX;
    file = std::move(opened);
    return Result::kOk;
}

SoundFile::~SoundFile()
{
    if (mpHandle)
        mCallbacks.close(mpHandle);
}

uint32_t SoundFile::Read(void* buffer, uint32_t count)
{
    if (count > Remaining())
        count = Remaining();
    if (count == 0)
        return 0;
    const uint32_t at = mOffset + mPosition;
    if (mCallerPosition != at) {
        if (mCallbacks.seek(mpHandle, at) != Result::kOk) {
            // UINT32_MAX marks a place not known, so the next read seeks again.
            mCallerPosition = UINT32_MAX;
            return 0;
        }
        mCallerPosition = at;
    }
    uint32_t got = 0;
    Result result = mCallbacks.read(mpHandle, buffer, count, &got);
    if (result != Result::kOk && result != Result::kErrFileEof)
        got = 0;
    if (got > count)  // a callback that claims more than it was asked for is not believed
        got = count;
    mPosition += got;
    // After a short or failed read the file's own place is not relied on; the next read seeks
    // first.
    mCallerPosition = got == count ? at + got : UINT32_MAX;
    return got;
}

// The position just past the last byte is allowed; a read there returns 0.
bool SoundFile::Seek(uint32_t position)
{
    if (position > mSize)
        return false;
    mPosition = position;
    return true;
}

} // namespace audio
