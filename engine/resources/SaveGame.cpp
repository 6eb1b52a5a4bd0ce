// The save game's type descriptions and state, the run-time property sets and the agent records.
#include "resources/SaveGame.h"

#include "foundation/ConsoleLine.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <algorithm>
#include <vector>

namespace {

// A function-local static is built on first use, so it does not depend on the order in which
// static objects of different files are constructed.
String& PendingRestoreName()
{
    static String sName;
    return sName;
}

const Symbol& RuntimeVisibleKey()
{
    static const Symbol sKey("Runtime: Visible");
    return sKey;
}

const Symbol& StartVisibilityKey()
{
    static const Symbol sKey("Scene: Start Visibility");
    return sKey;
}

// Missing keys, missing values and differing types all count as unequal, so two absent keys are
// not equal either. The comparison below therefore always gets two values of one type.
bool ValuesEqual(const PropertySet::KeyInfo* a, const PropertySet::KeyInfo* b)
{
    if (a == nullptr || b == nullptr || a->GetValue() == nullptr || b->GetValue() == nullptr ||
        a->GetValueType() != b->GetValueType())
        return false;
    // Carries the other value into the operation and the answer back out.
    MetaEquivalence eq;
    eq.mpOther = b->GetValue();
    Meta::PerformOperation(a->GetValue(), a->GetValueType(), nullptr, eMetaOp_Equivalence, &eq);
    return eq.mbEqual;
}

// The cached property sets whose entries count as loaded, each held by a handle. The cache's own
// walk passes over whole buckets behind an entry that failed to load; a run-time set must never
// be left out of a save or a clear that way, so the entry list is walked instead.
std::vector<Handle<PropertySet>> LoadedCachedPropertySets()
{
    // The list is complete before a caller touches a set, so work on the sets cannot disturb the
    // walk over the entries.
    std::vector<Handle<PropertySet>> sets;
    MetaClassDescription* type = GetMetaClassDescription<PropertySet>();
    for (HandleObjectInfo* e = HandleObjectInfo::GetListHead(); e != nullptr; e = e->GetNext()) {
        if (e->HasFlag(HandleObjectInfo::eHeldByCache) && e->GetClassDescription() == type &&
            e->HasFlag(HandleObjectInfo::eLoaded) && !e->HasFlag(HandleObjectInfo::eLoadFailed) &&
            e->GetObject() != nullptr)
            sets.emplace_back(e);
    }
    return sets;
}

} // namespace

const char* const SaveGame::kSaveImageName = "SaveLoadImage.d3dtx";

// ---- Type descriptions ----

void MetaType<SaveGame::AgentInfo>::InitMetaDescription(MetaClassDescription& d)
{
    using Info = SaveGame::AgentInfo;
    // Static because the description is given the members' addresses and refers to them after this
    // call has returned.
    static MetaMemberDescription sMembers[6];
    Meta::InitMember(sMembers[0], "mAgentName", Meta::OffsetIn(&Info::mAgentName), 0, &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[1], "mPosition", Meta::OffsetIn(&Info::mPosition), 0, &GetMetaClassDescription<Vector3>);
    Meta::InitMember(sMembers[2], "mQuaternion", Meta::OffsetIn(&Info::mQuaternion), 0,
                     &GetMetaClassDescription<Quaternion>);
    Meta::InitMember(sMembers[3], "mbAttached", Meta::OffsetIn(&Info::mbAttached), 0, &GetMetaClassDescription<bool>);
    Meta::InitMember(sMembers[4], "mAttachedToAgent", Meta::OffsetIn(&Info::mAttachedToAgent), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[5], "mAttachedToNode", Meta::OffsetIn(&Info::mAttachedToNode), 0,
                     &GetMetaClassDescription<Symbol>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}

void MetaType<SaveGame>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "save";
    static MetaMemberDescription sMembers[4];
    Meta::InitMember(sMembers[0], "mLuaDoFile", Meta::OffsetIn(&SaveGame::mLuaDoFile), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[1], "mAgentInfo", Meta::OffsetIn(&SaveGame::mAgentInfo), 0,
                     &GetMetaClassDescription<DCArray<SaveGame::AgentInfo>>);
    Meta::InitMember(sMembers[2], "mRuntimePropNames", Meta::OffsetIn(&SaveGame::mRuntimePropNames), 0,
                     &GetMetaClassDescription<Set<String>>);
    Meta::InitMember(sMembers[3], "mAdditionalPropNames", Meta::OffsetIn(&SaveGame::mAdditionalPropNames), 0,
                     &GetMetaClassDescription<Set<String>>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
    static MetaOperationDescription sSerialize{eMetaOp_Serialize, &Meta::MetaOperation_SerializeDefault, nullptr};
    d.InstallSpecializedMetaOperation(&sSerialize);
}

void SaveGame::RegisterType()
{
    // The returned descriptions are not used; asking for them is what makes the types known, among
    // them the containers and the handle.
    GetMetaClassDescription<AgentInfo>();
    GetMetaClassDescription<DCArray<AgentInfo>>();
    GetMetaClassDescription<Set<String>>();
    GetMetaClassDescription<SaveGame>();
    GetMetaClassDescription<Handle<SaveGame>>();
}

namespace {
MetaTypeRegistration sSaveGameTypes(MetaTypeGroup::Resources, &SaveGame::RegisterType);
} // namespace

// ---- State ----

void SaveGame::SetPendingRestore(const String& name)
{
    PendingRestoreName() = name;
}

const String& SaveGame::GetPendingRestore()
{
    return PendingRestoreName();
}

void SaveGame::Shutdown()
{
    // Passing true also lifts the purge protection that GetRuntimeProperties gave the entries.
    ClearRuntimeProperties(true);
    PendingRestoreName().Clear();
}

String SaveGame::SaveFileName(const String& name)
{
    // Keeps only what follows the last separator of either kind. For "a/b\c" the positions are 1
    // and 3, so the cut is at 3 and "c" remains.
    const uint32_t back = name.RFind('\\');
    const uint32_t slash = name.RFind('/');
    uint32_t cut = back;
    // A missing backslash is tested on its own, because npos is not a position that can be
    // compared with the slash's.
    if (cut == String::npos || (slash != String::npos && slash > cut))
        cut = slash;
    String file = cut == String::npos ? name : name.Substr(cut + 1);
    // These name directories, not files; they become empty, which the callers treat as no usable
    // name.
    if (file == "." || file == "..")
        file.Clear();
    return file;
}

String SaveGame::SaveFileOf(const String& name)
{
    String file = SaveFileName(name);
    if (file.Empty())
        return file;
    // The extension is appended and never replaces one, so a dot inside a name survives: "Part
    // 1.5" becomes "Part 1.5.save". "A.SAVE" stays as it is because case is ignored, while
    // ".save", being only 5 characters long, becomes ".save.save".
    const String extension = file.Extension();
    // ".save" alone is a name, not an extension.
    if (extension.EqualsNoCase("save") && file.Length() > 5)
        return file;
    return file + ".save";
}

// Replaces the extension where SaveFileOf appends one, so "Part 1.5" gives "Part 1.save". Two
// names that differ only after the last dot therefore share one file in this form.
String SaveGame::EarlierSaveFileOf(const String& name)
{
    String file = SaveFileName(name);
    if (!file.Empty())
        file.SetExtension("save");
    return file;
}

String SaveGame::ExistingSaveFileOf(const String& name)
{
    const String file = SaveFileOf(name);
    FileSysBase* fs = FileSysBase::Get();
    FileSys_Directory* user = fs != nullptr ? fs->GetSpecialDirectory(FileSysBase::kSpecialUser) : nullptr;
    // Without a user directory nothing can be looked up, and the present form of the name is
    // returned unchecked.
    if (user == nullptr || file.Empty() || user->HasFile(file))
        return file;
    const String earlier = EarlierSaveFileOf(name);
    // The earlier form is chosen only when the present form has no file and the earlier one does.
    // When neither exists the present form is returned, so a result does not prove that a file is
    // there.
    return !earlier.Empty() && earlier != file && user->HasFile(earlier) ? earlier : file;
}

// ---- Run-time property sets ----

Handle<PropertySet> SaveGame::GetRuntimeProperties(const String& name)
{
    // Returns the set kept under the name or makes one. An empty handle comes back when there is
    // no cache, no name, a name belonging to another type, or no set could be made.
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (cache == nullptr || name.Empty())
        return Handle<PropertySet>();
    MetaClassDescription* type = GetMetaClassDescription<PropertySet>();
    // A set named as another type's file would be the object every lookup of that name finds: a
    // script's or a save's name is refused before anything is made under it.
    const String extension = name.Extension();
    MetaClassDescription* named = MetaClassDescription::FindByExtension(extension.CStr());
    // An extension that no type claims is accepted, so ordinary names containing a dot still work.
    if (named != nullptr && named != type) {
        ConsoleLine(0, "Cache") << "\"" << name << "\" is named as a " << named->GetTypeName()
                                << "; no run-time properties are kept under that name";
        return Handle<PropertySet>();
    }
    HandleObjectInfo* entry = cache->FindCachedObject(name).Get();
    // A miss is reported as the placeholder's entry, so it is recognised by comparing with that
    // entry.
    const bool found = entry != HandleBase::sPlaceholder.GetHandleObjectInfo();
    // Whatever else a name holds must never be used as a property set.
    if (found && entry->GetClassDescription() != type) {
        ConsoleLine(0, "Cache") << "\"" << name << "\" is not a property set; no run-time properties are kept there.";
        return Handle<PropertySet>();
    }
    Handle<PropertySet> handle;
    if (found) {
        handle = entry;
        void* object = nullptr;
        // An entry the cache unloaded is not asked for its object here; IsLoaded on the handle
        // decides for it below.
        if (!entry->HasFlag(HandleObjectInfo::eUnloadedByCache))
            object = entry->GetObjectLoading();
        if ((object != nullptr || entry->HasFlag(HandleObjectInfo::eUnloadedByCache)) && handle.IsLoaded()) {
            // Keeps the cache from purging the set until ClearRuntimeProperties or
            // ReleaseRuntimeProperties lifts the mark. A set found this way does not gain
            // eRuntimeSet, so saving and clearing pass over it unless it already carries that
            // flag.
            entry->SetNonPurgable(true);
            return handle;
        }
    }
    // Reached when the name is new or when its entry could not deliver an object.
    auto* set = static_cast<PropertySet*>(type->New());
    if (set == nullptr)
        return Handle<PropertySet>();
    set->mPropertyFlags.Set(PropertySet::eRuntimeSet);
    if (found) {
        // The existing entry is reused so that handles already pointing to it see the new set. Its
        // old state has to go, above all eLoadFailed, because LoadedCachedPropertySets skips
        // entries that carry it.
        entry->ClearFlag(HandleObjectInfo::eNeedsLoad | HandleObjectInfo::eLoadFailed | HandleObjectInfo::eLoaded |
                         HandleObjectInfo::eUnloadedByCache);
        entry->SetFlag(HandleObjectInfo::eLoaded);
        entry->SetObject(set);
    } else {
        handle = cache->AddCachedObject<PropertySet>(name, set);
        entry = handle.GetHandleObjectInfo();
        // If the entry does not hold the new set, nothing else owns that set, so it is deleted
        // here.
        if (entry == nullptr || entry->GetObject() != set) {
            type->Delete(set);
            return Handle<PropertySet>();
        }
    }
    entry->SetNonPurgable(true);
    return handle;
}

void SaveGame::ClearRuntimeProperties(bool clearNonPurgable)
{
    if (ObjCacheMgr::Get() == nullptr)
        return;
    // These handles must outlive the loop below: runtime holds pointers into this vector, which is
    // why it is const and never grows.
    const std::vector<Handle<PropertySet>> loaded = LoadedCachedPropertySets();
    std::vector<const Handle<PropertySet>*> runtime;
    runtime.reserve(loaded.size());
    for (const Handle<PropertySet>& handle : loaded) {
        if (handle.GetObject()->mPropertyFlags.Test(PropertySet::eRuntimeSet))
            runtime.push_back(&handle);
    }
    // Cleared in the order of their names, as a set of handles holds them; sorted in place of such
    // a set, whose every insertion compared names through the handles. No name repeats: the cache
    // holds one entry per name.
    std::sort(runtime.begin(), runtime.end(), [](const Handle<PropertySet>* a, const Handle<PropertySet>* b) {
        return a->GetObjectName() < b->GetObjectName();
    });
    for (const Handle<PropertySet>* handle : runtime) {
        // Only the keys go; the set itself stays in the cache under its name, so existing handles
        // remain usable.
        handle->GetObject()->ClearKeys(true);
        if (clearNonPurgable)
            handle->GetHandleObjectInfo()->SetNonPurgable(false);
    }
}

void SaveGame::ReleaseRuntimeProperties(const HandleBase& handle)
{
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    if (entry == nullptr)
        return;
    // Leaves the keys alone and only makes the entry available for purging; a last use at frame 0
    // lets it count as long unused.
    entry->SetNonPurgable(false);
    entry->SetLastUsedFrame(0);
}

// Asking changes the set: keys that merely repeat a parent's value are removed before the rest are
// counted. A set left without keys of its own is not saved.
bool SaveGame::IsSavedRuntimeSet(PropertySet& set)
{
    // A set that cannot be stored would leave the sets after it unreadable.
    if (!set.mPropertyFlags.Test(PropertySet::eRuntimeSet) || set.mPropertyFlags.Test(PropertySet::eNeverInSaves) ||
        set.mPropertyFlags.Test(PropertySet::eNotSerializable))
        return false;
    set.RemoveKeysEqualToParents();
    // Removed keys stay in the map until the set's changes are drained.
    int keys = 0;
    // With three keys in the map and two of them awaiting removal, the count is 1.
    for (const auto& entry : set.mKeyMap)
        keys += entry.second->IsRemovalPending() ? 0 : 1;
    if (keys == 0)
        return false;
    // A set with one remaining key is left out when the run-time visibility equals the starting
    // visibility, as it would restore nothing new. ValuesEqual is false when either value is
    // missing, and the set is then saved.
    if (keys == 1 && ValuesEqual(set.GetKeyInfo(RuntimeVisibleKey(), false, true),
                                 set.GetKeyInfo(StartVisibilityKey(), false, true)))
        return false;
    return true;
}

// Adds to the names already given and does not clear them first. Each candidate goes through
// IsSavedRuntimeSet, so collecting also trims redundant keys from the sets.
void SaveGame::CollectRuntimePropNames(Set<String>& names)
{
    for (Handle<PropertySet>& handle : LoadedCachedPropertySets()) {
        if (SaveGame::IsSavedRuntimeSet(*handle.GetObject()))
            names.insert(handle.GetObjectName());
    }
}

// ---- Agents ----

bool SaveGame::MakeAgentInfo(const AgentState& agent, AgentInfo& out)
{
    // The three conditions apply only to agents in the scene: such an agent must be held by it and
    // be neither transient nor excluded. An agent outside the scene is recorded even when
    // mbTransient is set. On refusal out is left untouched.
    if (agent.mbInScene && (!agent.mbSceneHoldsAgent || agent.mbTransient || agent.mbSceneExcluded))
        return false;
    // Reset first, so a reused record cannot keep the attachment of the agent it described before.
    out = AgentInfo();
    out.mAgentName = agent.mName;
    out.mPosition = agent.mPosition;
    out.mQuaternion = agent.mQuaternion;
    // Without a parent node the attachment names keep their fresh defaults, and mbAttached tells a
    // reader whether they count.
    if (agent.mbHasParentNode) {
        out.mbAttached = true;
        out.mAttachedToAgent = agent.mParentAgentName;
        out.mAttachedToNode = agent.mParentNodeName;
    }
    return true;
}
