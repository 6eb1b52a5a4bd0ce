// The cipher window of an enciphered read stream: whole blocks of the file taken a window at a
// time and deciphered in place, and reads served from it (large ones straight into the caller's
// memory).
#include "meta/MetaStream.h"

#include "foundation/Heap.h"
#include "meta/FileInterface.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
std::atomic<int64_t> sDecipheredBytes{0};
}

int64_t MetaStream::GetDecipheredBytes() { return sDecipheredBytes.load(std::memory_order_relaxed); }

void MetaStream::SetupCipher()
{
    mCipher.InitDefaultKey();
}

void MetaStream::TakeCipherWindow()
{
    ReleaseCipherWindow();
    // Whole blocks of what the file holds after the magic, at most a window's worth; small files
    // make do with the inline copy.
    const int64_t blockBytes = std::max(int64_t(mDataEnd) - BlockStreamStart(), int64_t(0));
    const int64_t rounded = (blockBytes + mBlockSize - 1) / mBlockSize * mBlockSize;
    const int capacity = int(std::min<int64_t>(rounded, kCipherWindowSize));
    if (capacity <= kReadAheadSize)
        return;
    // Without the memory the inline copy still reads the file, in smaller steps.
    auto* window = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(capacity)));
    if (window == nullptr)
        return;
    mpCipherWindow = window;
    mReadAhead = window;
    mReadAheadCapacity = capacity;
}

void MetaStream::ReleaseCipherWindow()
{
    if (mpCipherWindow != nullptr)
        GetHeap().Free(mpCipherWindow);
    mpCipherWindow = nullptr;
    mReadAhead = mReadAheadInline;
    mReadAheadCapacity = kReadAheadSize;
}

const uint8_t* MetaStream::TakeRest(int& count)
{
    count = 0;
    if (mMode != eMode_Read || mpFile == nullptr || IsFailed())
        return nullptr;
    const int position = GetPosition();
    const int rest = std::max(mDataEnd - position, 0);
    if (mReadAheadFill - mReadAheadPos >= rest) {
        count = rest;
        return mReadAhead + mReadAheadPos;
    }
    // An enciphered copy starts on the block that holds the position.
    const int start =
        mbEncrypted ? BlockStreamStart() + (position - BlockStreamStart()) / mBlockSize * mBlockSize : position;
    const int need = mDataEnd - start;
    if (need > mReadAheadCapacity) {
        auto* window = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(need)));
        if (window == nullptr)
            return nullptr;
        ReleaseCipherWindow();
        mpCipherWindow = window;
        mReadAhead = window;
        mReadAheadCapacity = need;
    }
    if (mbEncrypted) {
        if (!FillCipherWindow(position) || mReadAheadFill - mReadAheadPos < rest) {
            Fail("the file gave fewer bytes than it holds");
            return nullptr;
        }
    } else {
        DropReadAhead();
        const int n = mpFile->Seek(position, FileInterface::kSeekSet) == position ? mpFile->Read(mReadAhead, rest) : 0;
        if (n != rest) {
            Fail("the file gave fewer bytes than it holds");
            return nullptr;
        }
        mReadAheadStart = position;
        mReadAheadFill = rest;
    }
    count = rest;
    return mReadAhead + mReadAheadPos;
}

const uint8_t* MetaStream::LendRest(int& count)
{
    count = 0;
    if (mMode != eMode_Read || mpFile == nullptr || IsFailed() || mbEncrypted)
        return nullptr;
    const int position = GetPosition();
    const int rest = mDataEnd - position;
    const uint8_t* bytes = rest > 0 ? mpFile->LendBytes(position, rest) : nullptr;
    if (bytes != nullptr)
        count = rest;
    return bytes;
}

// ---- The window ----

void MetaStream::TransformBlocks(uint8_t* blocks, int firstIndex, int count, bool encipher) const
{
    if (!encipher && count > 0)
        sDecipheredBytes.fetch_add(int64_t(count) * mBlockSize, std::memory_order_relaxed);
    for (int n = 0; n < count; ++n) {
        uint8_t* block = blocks + size_t(n) * size_t(mBlockSize);
        const int index = firstIndex + n;
        if (index % mCipherInterval == 0) {
            if (encipher)
                mCipher.EncryptBuffer(block, uint32_t(mBlockSize));
            else
                mCipher.DecryptBuffer(block, uint32_t(mBlockSize));
        } else if (index % mInvertInterval != 0) {
            // Block sizes are multiples of 8: invert a word at a time.
            for (int i = 0; i < mBlockSize; i += 8) {
                uint64_t word;
                std::memcpy(&word, block + i, 8);
                word = ~word;
                std::memcpy(block + i, &word, 8);
            }
        }
    }
}

bool MetaStream::FillCipherWindow(int position)
{
    const int base = BlockStreamStart();
    if (position < base || position >= mDataEnd)
        return false;
    const int index = (position - base) / mBlockSize;
    const int start = base + index * mBlockSize;
    const int want = std::min(mReadAheadCapacity, mDataEnd - start);
    ParkAt(position);
    if (mpFile->Tell() != start && mpFile->Seek(start, FileInterface::kSeekSet) != start)
        return false;
    const int n = mpFile->Read(mReadAhead, want);
    const int whole = n > 0 ? n / mBlockSize : 0;
    // Only the file's own last block may be short (and is stored plain); a file that gives fewer
    // bytes than it holds leaves whole blocks only.
    const int fill = n == want ? n : whole * mBlockSize;
    if (fill <= position - start)
        return false;
    TransformBlocks(mReadAhead, index, whole, false);
    mReadAheadStart = start;
    mReadAheadFill = fill;
    mReadAheadPos = position - start;
    return true;
}

int MetaStream::ReadEnciphered(uint8_t* out, int count)
{
    // What the copy holds first; from there on the stream stands at the copy's end.
    int done = std::min(count, mReadAheadFill - mReadAheadPos);
    if (done > 0) {
        std::memcpy(out, mReadAhead + mReadAheadPos, size_t(done));
        mReadAheadPos += done;
    } else {
        done = 0;
    }
    while (done < count) {
        const int position = mReadAheadStart + mReadAheadPos;
        const int rest = count - done;
        // Whole blocks of a large read go straight into the caller's memory and are deciphered
        // there.
        const int relative = position - BlockStreamStart();
        const int direct = relative % mBlockSize == 0 ? rest / mBlockSize * mBlockSize : 0;
        if (direct > 0 && direct >= mReadAheadCapacity / 2) {
            if (mpFile->Tell() != position && mpFile->Seek(position, FileInterface::kSeekSet) != position) {
                Fail("a seek failed");
                return done;
            }
            if (mpFile->Read(out + done, direct) != direct) {
                ParkAt(position);
                Fail("the file gave fewer bytes than it holds");
                return done;
            }
            TransformBlocks(out + done, relative / mBlockSize, direct / mBlockSize, false);
            done += direct;
            ParkAt(position + direct);
            continue;
        }
        if (!FillCipherWindow(position)) {
            Fail("the file gave fewer bytes than it holds");
            return done;
        }
        const int take = std::min(rest, mReadAheadFill - mReadAheadPos);
        std::memcpy(out + done, mReadAhead + mReadAheadPos, size_t(take));
        mReadAheadPos += take;
        done += take;
    }
    return done;
}
