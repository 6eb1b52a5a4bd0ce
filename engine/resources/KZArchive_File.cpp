/*
 * Presents one member of an archive as a file of its own: a window of mSize bytes at mOffset in
 * the archive's data, with a private position. SetArchive binds the window and registers the file
 * with the archive; Detach undoes that, on close and destruction too. In between, Read moves the
 * archive's shared position under the archive's lock. Without an archive, reading, seeking and
 * size all answer 0.
 */
#include "resources/KZArchive_File.h"

#include "resources/KZArchive.h"

#include <mutex>

KZArchive_File::~KZArchive_File()
{
    Detach();
}

bool KZArchive_File::Open(const String& name, int /*mode*/, uint32_t flags)
{
    mName = name;
    SetFlags(flags | kFlagInArchive | kFlagReadable);
    return true;
}

bool KZArchive_File::Close()
{
    Detach();
    return true;
}

void KZArchive_File::Detach()
{
    if (KZArchive* archive = mpArchive) {
        std::lock_guard<std::recursive_mutex> lock(archive->mLock);
        archive->UntrackFile(this);
        mpArchive = nullptr;
    }
}

void KZArchive_File::SetArchive(KZArchive* archive, int offset, int size)
{
    Detach();
    mOffset = offset;
    mSize = size < 0 ? 0 : size;
    mPosition = 0;
    if (archive != nullptr) {
        std::lock_guard<std::recursive_mutex> lock(archive->mLock);
        mpArchive = archive;
        archive->TrackFile(this);
    }
}

int KZArchive_File::Seek(int offset, int origin)
{
    if (mpArchive == nullptr)
        return 0;
    // Kept in 64 bits so that the sum cannot overflow before it is clamped to 0..mSize. From the
    // end, the offset counts backwards: size 100 and offset 10 give 90.
    int64_t position = mPosition;
    if (origin == kSeekSet)
        position = offset;
    else if (origin == kSeekCur)
        position += offset;
    else if (origin == kSeekEnd)
        position = int64_t(mSize) - offset;
    mPosition = int(position < 0 ? 0 : position > mSize ? mSize : position);
    return mPosition;
}

int KZArchive_File::GetSize()
{
    return mpArchive != nullptr ? mSize : 0;
}

int KZArchive_File::Read(void* buffer, int count)
{
    KZArchive* archive = mpArchive;
    if (archive == nullptr || buffer == nullptr || count <= 0 || mPosition >= mSize)
        return 0;
    if (count > mSize - mPosition)
        count = mSize - mPosition;
    std::lock_guard<std::recursive_mutex> lock(archive->mLock);
    // Seek and read share one lock, or another member's read could move the archive in between.
    archive->SeekDataLocked(mOffset + mPosition, kSeekSet);
    const int n = archive->ReadDataLocked(buffer, count);
    mPosition += n;
    return n;
}

bool KZArchive_File::IsFirstOptionClear()
{
    return mpArchive == nullptr || !mpArchive->GetFirstOption();
}

bool KZArchive_File::IsSecondOptionClear()
{
    return mpArchive == nullptr || !mpArchive->GetSecondOption();
}

const SymbolHuffmanTable* KZArchive_File::GetArchiveTable()
{
    return mpArchive != nullptr ? mpArchive->GetCodeTable() : nullptr;
}

KZArchive_File* KZArchive_File::Clone()
{
    auto* clone = new KZArchive_File();
    clone->mFlags = mFlags;
    clone->mName = mName;
    clone->SetDirectory(GetDirectory());
    clone->SetArchive(mpArchive, mOffset, mSize);
    // Set after SetArchive, which puts the position back to 0.
    clone->mPosition = mPosition;
    return clone;
}
