/*
 * Reads one zip entry through a pooled minizip reader, by one of two paths. An entry that is not
 * streamed goes through Inflate, straight into the caller's buffer when the first read takes all
 * of it, otherwise into a heap block that later reads copy from. A streamed entry goes through a
 * ZipEntryStream, run once to its end to compare checksums before bytes are handed out. SetReader
 * comes first; SetLocalHeader, where needed, must follow before the first read or seek, since the
 * stream learns of it only when it is made. Once mDamage is set, Read and Seek refuse until the
 * next SetReader.
 */
#include "meta/FileZip.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "meta/ZipEntryStream.h"
#include "meta/ZipReaderPool.h"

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
    Close();
    mpPool = std::move(pool);
    mSlot = slot;
    mpReader = reader;
    mSize = size < 0 ? 0 : size;
    mPosition = 0;
    mExpectedCrc = crc;
    // With a null buffer zlib's crc32 returns its starting value, from which Inflate carries the
    // sum on.
    mCrc = uint32_t(crc32(0L, Z_NULL, 0));
    mInflated = 0;
    mbStreamed = false;
    mLocalHeader = -1;
    mbChecked = false;
    mZipName = zipName;
    mDamage = String();
    SetFlags(kFlagReadable | kFlagInZip);
}

void FileZip::SetLocalHeader(int64_t offset, int method, int64_t packedSize)
{
    mLocalHeader = offset;
    mMethod = method;
    mPackedSize = packedSize;
    mbStreamed = true;
}

bool FileZip::Close()
{
    FreeWhole();
    // The stream works on mpReader, so it is destroyed before the slot goes back to the pool.
    mpStream.reset();
    if (mpReader == nullptr)
        return true;
    // The reader's own checksum verdict comes too late to matter: the reads checked it already.
    mpPool->Release(mSlot);
    mpReader = nullptr;
    mSlot = -1;
    // This may be the last share of the pool, so it is dropped only after Release was called on
    // it.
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
    while (done < count) {
        // minizip may hand over fewer bytes than asked for, hence the loop.
        const int n = unzReadCurrentFile(mpReader, buffer + done, unsigned(count - done));
        if (n < 0) {
            SayDamage(String("cannot be read past byte ") + String::ConstructFromInt(mInflated + done) + " (error " +
                      String::ConstructFromInt(n) + ")");
            return -1;
        }
        // Zero bytes before count is reached means the entry is shorter than its recorded size;
        // without this test the loop would never end.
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
    // On failure the block is freed, so a non-null mpWhole outside this method means a complete
    // entry that passed its checksum.
    if (Inflate(mpWhole, mSize) != mSize) {
        FreeWhole();
        return false;
    }
    return true;
}

bool FileZip::StartStream()
{
    if (mpStream)
        return true;
    mpStream = std::make_unique<ZipEntryStream>(mpReader, mSize);
    if (mLocalHeader >= 0)
        mpStream->SetLocalHeader(mLocalHeader, mMethod, mPackedSize);
    String why;
    if (mpStream->Start(&why))
        return true;
    // A stream whose Start failed stays in mpStream; the damage recorded here is what keeps Read
    // and Seek away from it.
    SayDamage(why);
    return false;
}

bool FileZip::CheckStreamed()
{
    // With 300 of 1000 bytes sought before the first read, the stream runs to 1000, is compared
    // there, and returns to 300.
    const int position = mPosition;
    String why;
    if (!StreamedAt(mSize, &why) || !mpStream->Seek(position, &why)) {
        SayDamage(why);
        return false;
    }
    mbChecked = true;
    return true;
}

bool FileZip::StreamedAt(int position, String* why)
{
    if (!mpStream->Seek(position, why))
        return false;
    // The whole entry is checked once, on its way past the end.
    if (mpStream->Position() == mSize && mpStream->Crc() != mExpectedCrc) {
        *why = "does not match its checksum";
        return false;
    }
    return true;
}

int FileZip::Seek(int offset, int origin)
{
    if (mpReader == nullptr || !mbStreamed || !mDamage.Empty())
        return mPosition;
    // Summed in 64 bits: position 2000000000 plus offset 2000000000 gives 4000000000, which is
    // refused as past the end instead of wrapping negative.
    int64_t target = offset;
    if (origin == kSeekCur)
        target += mPosition;
    else if (origin == kSeekEnd)
        target += mSize;
    else if (origin != kSeekSet)
        return mPosition;
    if (target < 0 || target > mSize || target == mPosition)
        return mPosition;
    // A block can exist here if SetStreamed was called after a smaller read had filled it; then
    // only the position moves.
    if (mpWhole != nullptr) {
        mPosition = int(target);
        return mPosition;
    }
    if (!StartStream())
        return mPosition;
    String why;
    if (!StreamedAt(int(target), &why)) {
        SayDamage(why);
        mPosition = mpStream->Position();
        return mPosition;
    }
    mPosition = int(target);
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
    if (mbStreamed && mpWhole == nullptr) {
        if (!StartStream() || (!mbChecked && !CheckStreamed()))
            return 0;
        String why;
        if (mpStream->Read(static_cast<uint8_t*>(buffer), count, &why) != count ||
            (mpStream->Position() == mSize && mpStream->Crc() != mExpectedCrc)) {
            SayDamage(why.Empty() ? String("does not match its checksum") : why);
            return 0;
        }
        mPosition += count;
        return count;
    }
    // For a 1000-byte entry, a first read of 1000 skips the block, while a first read of 10
    // inflates all 1000 into it. Inflate below is therefore reached only for a read of the whole
    // entry, which ends with the checksum compared.
    if (mpWhole == nullptr && mPosition == 0 && count < mSize && !HoldWhole())
        return 0;
    if (mpWhole != nullptr) {
        std::memcpy(buffer, mpWhole + mPosition, size_t(count));
    } else if (Inflate(static_cast<uint8_t*>(buffer), count) != count) {
        return 0;
    }
    mPosition += count;
    return count;
}
