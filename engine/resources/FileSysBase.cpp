/*
 * Decides which directory serves a file name and opens or closes the file through it. Reads search
 * the chain from the front; writes go to the directory named by the path, with a special directory
 * as fallback. A successful file lookup also changes the calling thread's current directory, so
 * even an existence query has a side effect. Directories are held as plain pointers and must be
 * removed here before their owner deletes them.
 */
#include "resources/FileSysBase.h"

#include "resources/FileInterface.h"
#include "resources/FileSys_Directory.h"

#include <algorithm>

namespace {

FileSysBase* gFileSys = nullptr;

// The thread's current directory, valid only for the file system that set it.
struct ThreadData {
    const FileSysBase* owner = nullptr;
    FileSys_Directory* current = nullptr;
};
thread_local ThreadData tThreadData;

} // namespace

FileSysBase::FileSysBase()
{
    gFileSys = this;
}

FileSysBase::~FileSysBase()
{
    if (tThreadData.owner == this)
        tThreadData = ThreadData();
    // A later instance may have taken over gFileSys, and then it must stay.
    if (gFileSys == this)
        gFileSys = nullptr;
}

FileSysBase* FileSysBase::Get()
{
    return gFileSys;
}

void FileSysBase::AddDirectory(FileSys_Directory* directory, bool atFront)
{
    if (directory == nullptr)
        return;
    if (atFront)
        mChain.insert(mChain.begin(), directory);
    else
        mChain.push_back(directory);
}

void FileSysBase::RemoveDirectoryA(FileSys_Directory* directory)
{
    // AddDirectory accepts duplicates, so every occurrence is erased.
    mChain.erase(std::remove(mChain.begin(), mChain.end(), directory), mChain.end());
    for (FileSys_Directory*& special : mSpecial) {
        if (special == directory)
            special = nullptr;
    }
    if (GetCurrentDirectory() == directory)
        tThreadData.current = nullptr;
}

void FileSysBase::SetSpecialDirectory(int index, FileSys_Directory* directory)
{
    if (index >= 0 && index < 4)
        mSpecial[index] = directory;
}

FileSys_Directory* FileSysBase::GetSpecialDirectory(int index) const
{
    return index >= 0 && index < 4 ? mSpecial[index] : nullptr;
}

String FileSysBase::GetSpecialDirectoryPath(int index) const
{
    const FileSys_Directory* directory = GetSpecialDirectory(index);
    return directory ? directory->GetPath() : String();
}

bool FileSysBase::SelectSpecialDirectory(int index)
{
    FileSys_Directory* directory = GetSpecialDirectory(index);
    return directory != nullptr && SetCurrentDirectory(directory);
}

bool FileSysBase::SetCurrentDirectory(FileSys_Directory* directory)
{
    // A directory that refuses leaves the previous selection as it was.
    if (directory == nullptr || !directory->MakeCurrent())
        return false;
    tThreadData.owner = this;
    tThreadData.current = directory;
    return true;
}

FileSys_Directory* FileSysBase::GetCurrentDirectory() const
{
    // A selection made through another instance counts as none.
    return tThreadData.owner == this ? tThreadData.current : nullptr;
}

String FileSysBase::GetCurrentDirectoryPath() const
{
    const FileSys_Directory* directory = GetCurrentDirectory();
    return directory ? directory->GetPath() : String();
}

FileSys_Directory* FileSysBase::FindDirectory(const String& nameOrPath) const
{
    for (FileSys_Directory* directory : mChain) {
        if (directory->MatchesName(nameOrPath))
            return directory;
    }
    // The chain wins; special directories are tried only after it and, unlike chain entries, may
    // be null.
    for (FileSys_Directory* directory : mSpecial) {
        if (directory != nullptr && directory->MatchesName(nameOrPath))
            return directory;
    }
    return nullptr;
}

// A failed search keeps the current directory. A directory that is found is returned even if
// MakeCurrent refuses the switch.
FileSys_Directory* FileSysBase::FindDirectoryForFile(const String& name)
{
    if (name.Length() == 0)
        return nullptr;
    for (FileSys_Directory* directory : mChain) {
        if (!directory->IsUnavailable() && directory->HasFile(name)) {
            SetCurrentDirectory(directory);
            return directory;
        }
    }
    return nullptr;
}

bool FileSysBase::ExistFile(const String& name)
{
    return FindDirectoryForFile(name) != nullptr;
}

FileInterface* FileSysBase::LocateFile(const String& name, int mode, int /*flags*/)
{
    FileSys_Directory* directory = nullptr;
    // Only mode 1 skips the search; append, like reading, needs a file that some chain directory
    // already holds.
    if (mode == FileInterface::kModeWrite) {
        // CheckFileOpens selects the directory on a match. If neither it nor slot 2 can be
        // selected, the thread's existing current directory is used, if there is one.
        if (!CheckFileOpens(name.FilePath()))
            SelectSpecialDirectory(2);
        directory = GetCurrentDirectory();
    } else {
        directory = FindDirectoryForFile(name);
    }
    if (directory == nullptr)
        return nullptr;
    FileInterface* file = directory->OpenFile(name, mode);
    if (file == nullptr)
        return nullptr;
    file->SetDirectory(directory);
    SetCurrentDirectory(directory);
    return file;
}

bool FileSysBase::CheckFileOpens(const String& path)
{
    FileSys_Directory* directory = FindDirectory(path);
    return directory != nullptr && SetCurrentDirectory(directory);
}

bool FileSysBase::CloseFile(FileInterface* file)
{
    if (file == nullptr)
        return false;
    // A file made without a directory is closed and deleted directly. In both branches the object
    // is gone afterwards, even when the result is false.
    if (FileSys_Directory* directory = file->GetDirectory())
        return directory->CloseAndDeleteFile(file);
    const bool closed = file->Close();
    delete file;
    return closed;
}
