/*
 * Serves reads and writes from a lent memory block by turning the file position into an offset in
 * it. Seek stores the position unchecked; Available clips each transfer, and Read and Write
 * advance by what was copied. Nothing here frees the block.
 */
#include "meta/FileInterface_MemBuffer.h"

#include <cstring>

void FileInterface_MemBuffer::SetBuffer(void* buffer, int size, int base)
{
    mpBuffer = static_cast<uint8_t*>(buffer);
    mSize = size < 0 ? 0 : size;
    mBase = base;
}

int FileInterface_MemBuffer::Seek(int offset, int origin)
{
    if (origin == kSeekSet)
        mPosition = offset;
    else if (origin == kSeekCur)
        mPosition += offset;
    else if (origin == kSeekEnd)
        mPosition = GetSize() - offset;
    return mPosition;
}

int FileInterface_MemBuffer::Available(int count, int* offset) const
{
    // Taken in 64 bits so the subtraction cannot wrap. With base 100, size 50 and position 130, at
    // is 30 and a request for 40 bytes gets 20.
    const int64_t at = int64_t(mPosition) - mBase;
    *offset = 0;
    if (mpBuffer == nullptr || count <= 0 || at < 0 || at >= mSize)
        return 0;
    *offset = int(at);
    return int(count < mSize - at ? count : mSize - at);
}

int FileInterface_MemBuffer::Read(void* buffer, int count)
{
    int offset;
    const int n = buffer ? Available(count, &offset) : 0;
    if (n > 0) {
        std::memcpy(buffer, mpBuffer + offset, size_t(n));
        mPosition += n;
    }
    return n;
}

int FileInterface_MemBuffer::Write(const void* buffer, int count)
{
    int offset;
    const int n = buffer ? Available(count, &offset) : 0;
    if (n > 0) {
        std::memcpy(mpBuffer + offset, buffer, size_t(n));
        mPosition += n;
    }
    return n;
}
