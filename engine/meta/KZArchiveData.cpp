// The archive's data reader: the uncompressed data at any position, from the plain data area or
// through the chunk cache.
#include "meta/KZArchive.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "meta/Blowfish.h"
#include "meta/FileInterface.h"

#include <cstring>
#include <new>
#include <zlib.h>

namespace {

// A stream whose first two bytes cannot start a zlib stream is no compressed chunk.
bool LooksLikeZlib(const uint8_t* bytes, int size)
{
    // The low four bits must name deflate (8), the high four a window of at most 32 KB (7), and
    // the two bytes read as one big-endian number must divide by 31. The common pair 0x78 0x9C
    // passes: 0x789C is 30876, which is 31 times 996.
    return size >= 2 && (bytes[0] & 0x0F) == 8 && (bytes[0] >> 4) <= 7 && ((bytes[0] << 8) | bytes[1]) % 31 == 0;
}

} // namespace

int KZArchive::SeekData(int position, int origin)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    return SeekDataLocked(position, origin);
}

int KZArchive::SeekDataLocked(int position, int origin)
{
    if (mDataMode == kDataModeChunked) {
        // Only an absolute seek moves the position here; another origin just reports where the
        // reader stands. The position is not checked against the data, so a bad one shows up as a
        // failed chunk load at the next read.
        if (origin == FileInterface::kSeekSet)
            mDataPosition = position;
        return mDataPosition;
    }
    if (mpArchiveFile == nullptr)
        return 0;
    // In plain data a position is simply an offset in the archive file, so the file's own seek
    // does the work and its answer becomes the position.
    mDataPosition = mpArchiveFile->Seek(position, origin);
    return mDataPosition;
}

int KZArchive::ReadData(void* buffer, int count)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    return ReadDataLocked(buffer, count);
}

int KZArchive::ReadDataLocked(void* buffer, int count)
{
    if (mpArchiveFile == nullptr || buffer == nullptr || count <= 0)
        return 0;
    if (mDataMode != kDataModeChunked) {
        // Plain reads go on from wherever the archive file stands, so the seek and the read belong
        // under one hold of the lock. A negative answer counts as nothing read.
        const int n = mpArchiveFile->Read(buffer, count);
        mDataPosition += n > 0 ? n : 0;
        return n > 0 ? n : 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    int done = 0;
    while (done < count) {
        // Each turn serves what one chunk can give. With a data start of 100 and 64 KB chunks, 50
        // bytes at 65600 take the last 36 bytes of chunk 0, then position 65636 loads chunk 1 for
        // the other 14.
        if (!LoadChunkLocked(mDataPosition))
            break;
        const int within = mDataPosition - mCachedChunkStart;
        const int available = mCachedChunkLength - within;
        // A chunk may hold fewer bytes than the chunk size. Stopping here keeps a zero or negative
        // length away from the copy below.
        if (available <= 0) {
            ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\": data at " << mDataPosition
                                         << " lies past the end of its chunk";
            break;
        }
        const int take = available < count - done ? available : count - done;
        std::memcpy(out + done, mpChunkBuffer.get() + within, size_t(take));
        done += take;
        mDataPosition += take;
    }
    return done;
}

int64_t KZArchive::ChunkFilePosition(int index) const
{
    return mChunkOffsets[size_t(index)];
}

bool KZArchive::LoadChunk(int position)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    return LoadChunkLocked(position);
}

bool KZArchive::LoadChunkLocked(int position)
{
    const int chunkSize = mChunkSizeKB * 1024;
    if (position < mDataStart || mpArchiveFile == nullptr)
        return false;
    // Each chunk stands for chunkSize bytes of uncompressed data, whatever it takes up in the
    // file, so a division finds it.
    const int index = (position - mDataStart) / chunkSize;
    const int start = mDataStart + index * chunkSize;
    if (start == mCachedChunkStart)
        return true;
    if (size_t(index) >= mChunkSizes.size()) {
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\": chunk " << index
                                     << " is past its table of " << int(mChunkSizes.size());
        return false;
    }
    const int stored = mChunkSizes[size_t(index)];
    // Both buffers are one chunk long, so a larger stored size would overrun them. A size equal to
    // the chunk size is allowed and means the bytes are not compressed.
    if (stored <= 0 || stored > chunkSize) {
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\": chunk " << index << " claims "
                                     << stored << " stored bytes (chunk size " << chunkSize << ")";
        return false;
    }
    // The buffers are made at the first load and reused. They exist together or not at all, which
    // is why testing one of them is enough.
    if (!mpChunkBuffer) {
        mpChunkBuffer.reset(new (std::nothrow) uint8_t[size_t(chunkSize)]);
        mpStoredBuffer.reset(new (std::nothrow) uint8_t[size_t(chunkSize)]);
        if (!mpChunkBuffer || !mpStoredBuffer) {
            mpChunkBuffer.reset();
            mpStoredBuffer.reset();
            ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\": no memory for a chunk";
            return false;
        }
    }
    // The attempts below overwrite the buffer, so the old chunk is forgotten first; otherwise a
    // failed load would leave its start matching bytes that are no longer its own.
    mCachedChunkStart = -1;
    const bool lastChunk = size_t(index) + 1 == mChunkSizes.size();
    int length = 0;
    // One retry: a read may fail once on a busy medium, but damage fails again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (ReadChunkOnce(index, stored, lastChunk, &length)) {
            mCachedChunkStart = start;
            mCachedChunkLength = length;
            return true;
        }
    }
    ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\": chunk " << index << " cannot be read";
    return false;
}

bool KZArchive::ReadChunkOnce(int index, int stored, bool lastChunk, int* length)
{
    const int chunkSize = mChunkSizeKB * 1024;
    const int64_t filePosition = ChunkFilePosition(index);
    if (filePosition + stored > mFileSize)
        return false;
    // The seek's answer is compared with the 64-bit position, so one too large for an int fails
    // here instead of reading from the wrong place.
    if (mpArchiveFile->Seek(int(filePosition), FileInterface::kSeekSet) != filePosition ||
        mpArchiveFile->Read(mpStoredBuffer.get(), stored) != stored)
        return false;
    // Only whole 8-byte blocks are deciphered: of 1003 stored bytes the first 1000 are, and the
    // last 3 are used as read. This comes before inflating because the cipher lies over the
    // compressed bytes.
    if (mbEnciphered)
        GetCipher().DecryptBuffer(mpStoredBuffer.get(), uint32_t(stored) & ~7u);
    if (stored >= chunkSize) {
        std::memcpy(mpChunkBuffer.get(), mpStoredBuffer.get(), size_t(stored));
        *length = stored;
        return true;
    }
    if (InflateChunk(stored, length))
        return true;
    // A last chunk shorter than the chunk size may have been stored whole by writers that did
    // not pad it; it then carries no zlib header.
    if (lastChunk && !LooksLikeZlib(mpStoredBuffer.get(), stored)) {
        std::memcpy(mpChunkBuffer.get(), mpStoredBuffer.get(), size_t(stored));
        *length = stored;
        return true;
    }
    return false;
}

bool KZArchive::InflateChunk(int stored, int* length)
{
    // One inflate stream serves all chunks: it is set up at first use and reset for each later
    // chunk, also after a chunk that failed.
    if (mpInflate == nullptr) {
        auto* stream = new z_stream();
        stream->zalloc = ZlibAlloc;
        stream->zfree = ZlibFree;
        if (inflateInit(stream) != Z_OK) {
            delete stream;
            return false;
        }
        mpInflate = stream;
    } else if (inflateReset(mpInflate) != Z_OK) {
        return false;
    }
    mpInflate->next_in = mpStoredBuffer.get();
    mpInflate->avail_in = uInt(stored);
    mpInflate->next_out = mpChunkBuffer.get();
    mpInflate->avail_out = uInt(mChunkSizeKB * 1024);
    // The output room is exactly one chunk, so a stream that would inflate to more never reaches
    // its end and is refused rather than cut.
    if (inflate(mpInflate, Z_FINISH) != Z_STREAM_END)
        return false;
    *length = int(mpInflate->total_out);
    return true;
}
