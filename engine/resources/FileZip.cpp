/*
 * Reads one zip entry through a pooled minizip reader and reports bytes as read only once the
 * entry's checksum has been verified. A full read from the start inflates straight into the
 * caller's buffer; a partial one first inflates the whole entry into a heap copy; a streamed entry
 * is run through once, then reopened and inflated again as it is read. Damage is recorded in
 * mDamage, after which reads return 0 until SetReader starts over. While there is no heap copy and
 * no damage, mInflated and mPosition must agree between calls.
 */
#include "resources/FileZip.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "resources/ZipReaderPool.h"

#include <cstring>
#include <minizip/unzip.h>
#include <zlib.h>

FileZip::~FileZip()
{
    Close();
}

void FileZip::SetReader(std::shared_ptr<ZipReaderPool> pool, int slot, void* reader, int size, uint32_t crc,
                        const String& zipName)
{
    // Gives back the old slot while mpPool and mSlot still name it.
    Close();
    mpPool = std::move(pool);
    mSlot = slot;
    mpReader = reader;
    mSize = size < 0 ? 0 : size;
    mPosition = 0;
    mExpectedCrc = crc;
    mCrc = uint32_t(crc32(0L, Z_NULL, 0));
    mInflated = 0;
    mbStreamed = false;
    mbChecked = false;
    mZipName = zipName;
    mDamage = String();
    SetFlags(kFlagReadable | kFlagInZip);
}

bool FileZip::Close()
{
    FreeWhole();
    if (mpReader == nullptr)
        return true;
    // The reader's own checksum verdict comes too late to matter: the reads checked it already.
    mpPool->Release(mSlot);
    mpReader = nullptr;
    mSlot = -1;
    mpPool.reset();
    return true;
}

void FileZip::FreeWhole()
{
    if (mpWhole != nullptr)
        GetHeap().Free(mpWhole);
    mpWhole = nullptr;
}

void FileZip::SayDamage(const String& why)
{
    mDamage = String("Zip entry \"") + mName + "\" of \"" + mZipName + "\" " + why;
    if (mbSaysDamage)
        ConsoleLine(0, "FileSystem") << mDamage;
}

int FileZip::Inflate(uint8_t* buffer, int count)
{
    if (count > mSize - mInflated)
        count = mSize - mInflated;
    int done = 0;
    // minizip may return fewer bytes than asked, so the loop goes on; 0 before count is reached
    // means the entry is shorter than its recorded size.
    while (done < count) {
        const int n = unzReadCurrentFile(mpReader, buffer + done, unsigned(count - done));
        if (n < 0) {
            SayDamage(String("cannot be read past byte ") + String::ConstructFromInt(mInflated + done) + " (error " +
                      String::ConstructFromInt(n) + ")");
            return -1;
        }
        if (n == 0) {
            SayDamage(String("ends at byte ") + String::ConstructFromInt(mInflated + done) + " of " + String::ConstructFromInt(mSize));
            return -1;
        }
        done += n;
    }
    mCrc = uint32_t(crc32(mCrc, buffer, uInt(done)));
    mInflated += done;
    if (mInflated == mSize && mCrc != mExpectedCrc) {
        SayDamage("does not match its checksum");
        return -1;
    }
    return done;
}

bool FileZip::HoldWhole()
{
    mpWhole = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(mSize)));
    if (mpWhole == nullptr) {
        SayDamage(String("cannot be held: no memory for ") + String::ConstructFromInt(mSize) + " bytes");
        return false;
    }
    if (Inflate(mpWhole, mSize) != mSize) {
        FreeWhole();
        return false;
    }
    return true;
}

bool FileZip::Skip(int count)
{
    // The reader moves forward only by reading, so skipped bytes land in a scratch block: 40000
    // bytes take blocks of 16384, 16384 and 7232.
    uint8_t block[16 * 1024];
    while (count > 0) {
        const int n = Inflate(block, count < int(sizeof block) ? count : int(sizeof block));
        if (n <= 0)
            return false;
        count -= n;
    }
    return true;
}

bool FileZip::Rewind()
{
    unzCloseCurrentFile(mpReader);
    if (unzOpenCurrentFile(mpReader) != UNZ_OK) {
        SayDamage("cannot be read again from its start");
        return false;
    }
    // Checksum and count restart with the reader, or the next full pass would fail its check.
    mCrc = uint32_t(crc32(0L, Z_NULL, 0));
    mInflated = 0;
    mPosition = 0;
    return true;
}

bool FileZip::CheckStreamed()
{
    const int position = mPosition;
    // The order matters: at position 40 of 100 this inflates the last 60 and checks the sum,
    // reopens the entry, then inflates 40 to return.
    if (!Skip(mSize - mInflated) || !Rewind() || !Skip(position))
        return false;
    mPosition = position;
    mbChecked = true;
    return true;
}

int FileZip::Seek(int offset, int origin)
{
    if (mpReader == nullptr || !mbStreamed || !mDamage.Empty())
        return mPosition;
    // 64 bits, so that adding the offset to the position or size cannot overflow.
    int64_t target = offset;
    if (origin == kSeekCur)
        target += mPosition;
    else if (origin == kSeekEnd)
        target += mSize;
    else if (origin != kSeekSet)
        return mPosition;
    if (target < 0 || target > mSize || target == mPosition)
        return mPosition;
    // Going back means starting over: from 70 to 30, Rewind sets both counts to 0 and 30 bytes are
    // skipped.
    if (target < mPosition && !Rewind())
        return mPosition;
    const int from = mPosition;
    if (Skip(int(target) - from))
        mPosition = int(target);
    else
        mPosition = mInflated;
    return mPosition;
}

int FileZip::Read(void* buffer, int count)
{
    if (mpReader == nullptr || !mDamage.Empty() || buffer == nullptr || count <= 0)
        return 0;
    if (count > mSize - mPosition)
        count = mSize - mPosition;
    if (count == 0)
        return 0;
    if (mpWhole == nullptr && mPosition == 0 && count < mSize && !mbStreamed && !HoldWhole())
        return 0;
    if (mbStreamed && !mbChecked && !CheckStreamed())
        return 0;
    if (mpWhole != nullptr) {
        // HoldWhole verified the copy, so later reads need no further check.
        std::memcpy(buffer, mpWhole + mPosition, size_t(count));
    } else if (Inflate(static_cast<uint8_t*>(buffer), count) != count) {
        return 0;
    }
    mPosition += count;
    return count;
}
