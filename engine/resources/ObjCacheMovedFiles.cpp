// The cache's answer to a change of the folders searched: an entry keeps the object its file gave,
// so once its name is found in another folder (a localization closed, or one opened in front) the
// entry leaves the cache, and the next lookup reads the file the folders give now.
#include "resources/ObjCacheMgr.h"

#include "foundation/ConsoleLine.h"
#include "meta/FileSysBase.h"

namespace {

// Only an entry that holds what its file gave can hold the wrong one; one still to load reads the
// file found when it loads, and one loading or being deleted is left to finish.
bool HoldsWhatItsFileGave(const HandleObjectInfo& entry)
{
    return entry.HasFlag(HandleObjectInfo::eLoaded | HandleObjectInfo::eLoadFailed) &&
           !entry.HasFlag(HandleObjectInfo::eLoading | HandleObjectInfo::eDeleting);
}

} // namespace

std::vector<ObjCacheMgr::FileLocation> ObjCacheMgr::NoteFileLocations(const Set<String>& names)
{
    std::vector<FileLocation> found;
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr)
        return found;
    for (const String& name : names) {
        const HandleObjectInfo* entry = Find(Key(name));
        if (entry != nullptr && HoldsWhatItsFileGave(*entry))
            found.push_back(FileLocation{name, fs->FindDirectoryForFile(name)});
    }
    return found;
}

int ObjCacheMgr::LetGoOfMovedFiles(const std::vector<FileLocation>& before)
{
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr)
        return 0;
    int count = 0;
    for (const FileLocation& location : before) {
        HandleObjectInfo* entry = Find(Key(location.mName));
        if (entry == nullptr || !HoldsWhatItsFileGave(*entry))
            continue;
        if (fs->FindDirectoryForFile(location.mName) == location.mpDirectory || !LetGoOfCachedObject(entry))
            continue;
        ConsoleLine(2, nullptr) << "ObjCacheMgr::LetGoOfMovedFiles: \"" << location.mName
                                << "\" is found in another folder now, or in none";
        ++count;
    }
    return count;
}

bool ObjCacheMgr::LetGoOfCachedObject(HandleObjectInfo* entry)
{
    if (entry == nullptr || !entry->HasFlag(HandleObjectInfo::eHeldByCache) || !EraseFromBucket(entry))
        return false;
    entry->SetCached(false);
    --mCachedCount;
    // Nothing is deleted here (a walk may be reading it): the next sweep deletes what nothing
    // refers to any more.
    entry->KeepObjectWhileReferenced();
    entry->ModifyRefCount(-1);
    return true;
}
