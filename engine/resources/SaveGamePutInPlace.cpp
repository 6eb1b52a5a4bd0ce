// What a save read whole holds, put in place of the running game's sets once the game is reset
// (SaveGameFile::PutInPlace). The restore that calls it, from reading the save to queuing its
// script, is the shell's frame step (engine/shell/SaveGameRestore.h).
#include "resources/SaveGameFile.h"

#include "foundation/ConsoleLine.h"
#include "resources/PropertySet.h"

#include <memory>
#include <vector>

namespace {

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

} // namespace

void SaveGameFile::PutInPlace(StoredSave& save)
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
