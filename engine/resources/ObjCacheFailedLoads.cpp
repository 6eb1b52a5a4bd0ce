// The cache's memory of resources that failed to load: a damaged file that scripts keep asking
// for is read and reported once, not once a frame.
#include "resources/ObjCacheMgr.h"

#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"

// A name found in no folder gives the default stamp (no directory, time 0, size -1). Two such
// stamps are equal, so a missing file stays known to fail until one turns up.
ObjCacheMgr::FileStamp ObjCacheMgr::StampOf(const String& name)
{
    FileStamp stamp;
    FileSysBase* fs = FileSysBase::Get();
    FileSys_Directory* directory = fs != nullptr ? fs->FindDirectoryForFile(name) : nullptr;
    if (directory == nullptr)
        return stamp;
    stamp.mpDirectory = directory;
    FileTimes times;
    if (directory->GetFileTimes(name, times))
        stamp.mWriteTime = (uint64_t(times.mWriteHigh) << 32) | times.mWriteLow;
    if (FileInterface* file = directory->OpenFile(name, FileInterface::kModeRead)) {
        stamp.mSize = file->GetSize();
        FileSysBase::CloseAnyFile(file);
    }
    return stamp;
}

// A success drops the name's record; a failure writes a stamp taken now over any earlier one.
void ObjCacheMgr::NoteLoadResult(const String& name, bool loaded)
{
    if (name.Empty())
        return;
    const Key key(name);
    if (loaded) {
        if (!mFailedLoads.empty()) {
            const auto found = mFailedLoads.find(key.mView);
            if (found != mFailedLoads.end())
                mFailedLoads.erase(found);
        }
        return;
    }
    mFailedLoads[std::string(key.mView)] = StampOf(name);
}

// Compares the file as it is now with the stamp of its failure. A file that failed at 100 bytes
// and now has 120 differs, so its record goes and the answer is false; unchanged, it answers true
// without being loaded.
bool ObjCacheMgr::IsKnownToFail(const String& name)
{
    if (mFailedLoads.empty())
        return false;
    const Key key(name);
    const auto found = mFailedLoads.find(key.mView);
    if (found == mFailedLoads.end())
        return false;
    if (found->second == StampOf(name))
        return true;
    // The file changed: it gets another chance.
    mFailedLoads.erase(found);
    return false;
}

void ObjCacheMgr::ForgetFailedLoads()
{
    mFailedLoads.clear();
}

void ObjCacheMgr::ForgetFailedLoad(const String& name)
{
    if (name.Empty())
        return;
    const Key key(name);
    if (const auto found = mFailedLoads.find(key.mView); found != mFailedLoads.end())
        mFailedLoads.erase(found);
    HandleObjectInfo* entry = Find(key);
    if (entry == nullptr || !entry->HasFlag(HandleObjectInfo::eLoadFailed) ||
        entry->HasFlag(HandleObjectInfo::eLoading | HandleObjectInfo::eDeleting))
        return;
    // Nothing is loaded here: the entry goes back to waiting for a load, and handles to it stay
    // valid. One in the middle of loading or deleting was left alone above.
    entry->ClearFlag(HandleObjectInfo::eLoadFailed);
    entry->SetFlag(HandleObjectInfo::eNeedsLoad);
}
