#include "meta/KZArchive_File.h"

#include "meta/KZArchive.h"

#include <mutex>

// Every use of the archive pointer happens under the archive's lock, which the file shares: the
// archive clears the pointer under the same lock before it dies, so a file read on one thread
// while another destroys the archive either finishes first or reads nothing.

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
    if (!mpArchiveLock)
        return;
    std::lock_guard<std::recursive_mutex> lock(*mpArchiveLock);
    if (mpArchive != nullptr) {
        mpArchive->UntrackFile(this);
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
        mpArchiveLock = archive->mpLock;
        std::lock_guard<std::recursive_mutex> lock(*mpArchiveLock);
        mpArchive = archive;
        archive->TrackFile(this);
    }
}

void KZArchive_File::SetDirectory(FileSys_Directory* /*directory*/)
{
    // An archive file closes itself: handing it back to its archive for closing could reach an
    // archive that another thread has destroyed meanwhile.
}

int KZArchive_File::Seek(int offset, int origin)
{
    if (!mpArchiveLock)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(*mpArchiveLock);
    if (mpArchive == nullptr)
        return 0;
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
    if (!mpArchiveLock)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(*mpArchiveLock);
    return mpArchive != nullptr ? mSize : 0;
}

int KZArchive_File::Read(void* buffer, int count)
{
    if (!mpArchiveLock || buffer == nullptr || count <= 0)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(*mpArchiveLock);
    KZArchive* archive = mpArchive;
    if (archive == nullptr || mPosition >= mSize)
        return 0;
    if (count > mSize - mPosition)
        count = mSize - mPosition;
    archive->SeekDataLocked(mOffset + mPosition, kSeekSet);
    const int n = archive->ReadDataLocked(buffer, count);
    mPosition += n;
    return n;
}

bool KZArchive_File::IsFirstOptionClear()
{
    if (!mpArchiveLock)
        return true;
    std::lock_guard<std::recursive_mutex> lock(*mpArchiveLock);
    return mpArchive == nullptr || !mpArchive->GetFirstOption();
}

bool KZArchive_File::IsSecondOptionClear()
{
    if (!mpArchiveLock)
        return true;
    std::lock_guard<std::recursive_mutex> lock(*mpArchiveLock);
    return mpArchive == nullptr || !mpArchive->GetSecondOption();
}

const SymbolHuffmanTable* KZArchive_File::GetArchiveTable()
{
    if (!mpArchiveLock)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(*mpArchiveLock);
    return mpArchive != nullptr ? mpArchive->GetCodeTable() : nullptr;
}

KZArchive_File* KZArchive_File::Clone()
{
    auto* clone = new KZArchive_File();
    clone->mFlags = mFlags;
    clone->mName = mName;
    if (mpArchiveLock) {
        std::lock_guard<std::recursive_mutex> lock(*mpArchiveLock);
        clone->SetArchive(mpArchive, mOffset, mSize);
        clone->mPosition = mPosition;
    }
    return clone;
}
