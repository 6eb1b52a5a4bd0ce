// The pending restore: a new game started by its script, or a save read whole and then put in
// place of the running game.
#include "resources/SaveGame.h"

#include "foundation/ConsoleLine.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "resources/SaveGameFile.h"
#include "resources/ResourcesJoints.h"
#include "resources/UserStorage.h"

#include <memory>
#include <vector>

namespace {

using SaveGameFile::StoredSave;


// The running game goes: dialogs, scenes (with the dialog UI), scripts, run-time set contents, playback, the cache.
void ResetGame()
{
    const ResourcesJoints& joints = ResourcesJoints::Get();
    joints.ClearAllDialogs();
    joints.RemoveAllScenes();
    joints.ShutdownScripts();
    SaveGame::ClearRuntimeProperties(false);
    joints.KillAllControllers();
    if (ObjCacheMgr* cache = ObjCacheMgr::Get())
        cache->PurgeAll();
}

// The set as reading the stored one into it would leave it: the stored flags, version, keys and
// any stored parents beside those it has.
void TakeStoredSet(PropertySet& set, PropertySet& stored)
{
    set.mPropVersion = stored.mPropVersion;
    const int32_t running = PropertySet::eWaitingForLink | PropertySet::eHoldsEntryLock;
    set.mPropertyFlags.mFlags = (stored.mPropertyFlags.mFlags & ~running) | (set.mPropertyFlags.mFlags & running);
    bool added = false;
    for (const Handle<PropertySet>& parent : stored.mParentList) {
        bool present = false;
        for (const Handle<PropertySet>& own : set.mParentList)
            present = present || own.GetHandleObjectInfo() == parent.GetHandleObjectInfo();
        if (!present) {
            set.mParentList.push_back(parent);
            added = true;
        }
    }
    if (added)
        set.LinkToParents();
    for (const auto& entry : stored.mKeyMap) {
        const PropertySet::KeyInfo* from = entry.second;
        if (from->GetValue() == nullptr || from->GetValueType() == nullptr)
            continue;
        if (PropertySet::KeyInfo* to = set.GetKeyInfo(entry.first, true, false))
            to->SetValue(from->GetValue(), from->GetValueType());
    }
}

void PutInPlace(StoredSave& save)
{
    size_t i = 0;
    for (const String& name : save.mGame.mRuntimePropNames) {
        PropertySet& stored = *save.mRuntimeSets[i++];
        Handle<PropertySet> handle = SaveGame::GetRuntimeProperties(name);
        PropertySet* set = handle.GetObject();
        if (set == nullptr)
            continue;
        set->ClearKeys(true);
        set->mPropVersion = 0;
        ConsoleLine(5, nullptr) << "Restored from save game:  " << name;
        TakeStoredSet(*set, stored);
    }
    i = 0;
    for (const String& name : save.mGame.mAdditionalPropNames) {
        PropertySet& stored = *save.mAdditionalSets[i++];
        Handle<PropertySet> handle(name);
        ConsoleLine(5, nullptr) << "Restored from save game:  " << name;
        // A name the cache holds as something else must not be taken for a set.
        if (handle.GetObjectDescription() != GetMetaClassDescription<PropertySet>())
            continue;
        if (PropertySet* set = handle.GetObject())
            set->ImportKeysFrom(stored, false, true, Handle<PropertySet>());
    }
}

} // namespace

bool SaveGame::ProcessPendingRestore()
{
    String name = GetPendingRestore();
    if (name.Empty())
        return false;
    SetPendingRestore(String());
    const ResourcesJoints& joints = ResourcesJoints::Get();

    // Exactly "lua": a new game. Any other extension, "LUA" among them, names a save.
    if (name.Extension() == "lua") {
        ResetGame();
        joints.QueueScript(name, false);
        return true;
    }

    name.SetExtension("save");
    StoredSave save;
    std::string hostPath;
    SaveGameFile::Fault fault;
    {
        StorageAccessScope access;
        fault = SaveGameFile::ReadSave(name, save, hostPath);
    }
    if (fault != SaveGameFile::Fault::None) {
        ConsoleLine(0, "FileSystem") << "Cannot restore save game \"" << (hostPath.empty() ? name.CStr() : hostPath.c_str())
                                     << "\": " << SaveGameFile::FaultReason(fault);
        return false;
    }

    ResetGame();
    GetRestoredGame() = save.mGame;
    PutInPlace(save);
    joints.QueueScript(GetRestoredGame().mLuaDoFile, true);
    return true;
}
