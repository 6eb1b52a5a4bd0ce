/*
 * Reads a movie through a file handle that Open obtains and the destructor closes. The size is
 * taken once, at construction, and bounds every later Seek.
 */
#include "app/movies/MovieFile.h"

#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"

bool MovieFile::CanLocate(const String& name)
{
    FileSysBase* fileSys = FileSysBase::Get();
    return fileSys && !name.Empty() && fileSys->FindDirectoryForFile(name) != nullptr;
}

std::unique_ptr<MovieFile> MovieFile::Open(const String& name)
{
    // Success here also proves the file system exists, so Get() needs no second null check.
    if (!CanLocate(name))
        return nullptr;
    FileInterface* file = FileSysBase::Get()->OpenFile(name, FileInterface::kModeRead);
    if (!file)
        return nullptr;
    // A movie plays as it is read; holding one whole would cost its size in memory.
    file->SetStreamed();
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<MovieFile>(new MovieFile(file));
}

MovieFile::MovieFile(FileInterface* file) : mpFile(file)
{
    // A negative size becomes 0, after which Seek accepts only position 0.
    const int size = mpFile->GetSize();
    mSize = size > 0 ? size : 0;
}

MovieFile::~MovieFile()
{
    FileSysBase::CloseAnyFile(mpFile);
}

int32_t MovieFile::Read(uint8_t* buffer, int32_t size)
{
    if (size <= 0)
        return 0;
    const int got = mpFile->Read(buffer, size);
    return got < 0 ? -1 : got;
}

bool MovieFile::Seek(int64_t position)
{
    if (position < 0 || position > mSize)
        return false;
    return mpFile->Seek(int(position), FileInterface::kSeekSet) == int(position);
}
