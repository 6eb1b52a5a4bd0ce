/*
 * Keeps groups that pair a category with a property set, and finds which of them apply to a given
 * node or child. A settings object holds one map of groups for user properties and one for
 * production properties. The two collecting functions at the end look up that object, choose the
 * map by kind and add the handles of the matching groups to the caller's set. Each map owns its
 * groups and deletes them itself. A read scope holds one settings handle for as long as it lives,
 * so that look-ups inside it need not search by name.
 */
#include "dialog/graph/DlgObjectPropsMap.h"

#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgGraphMeta.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/graph/DlgNodeClassInfo.h"
#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "resources/UIDMeta.h"

namespace {

using GroupDefinition = DlgObjectPropsMap::GroupDefinition;

// The least a stored group takes: three ints and a handle's name length.
constexpr int kMinGroupBytes = 16;

void RegisterPropsMapTypes()
{
    GetMetaClassDescription<GroupDefinition>();
    GetMetaClassDescription<DlgObjectPropsMap>();
    GetMetaClassDescription<DlgSystemSettings>();
    GetMetaClassDescription<Handle<DlgSystemSettings>>();
}

MetaTypeRegistration sPropsMapTypes(MetaTypeGroup::Dialog, &RegisterPropsMapTypes);

// The result says whether a group applied, not whether the set grew: a handle that was already in
// the set still counts. What the caller had collected before is kept.
template <class Applies>
bool InsertApplying(DCArray<Ptr<GroupDefinition>>& groups, Set<Handle<PropertySet>>& props, Applies applies)
{
    bool any = false;
    for (const Ptr<GroupDefinition>& group : groups) {
        if (group != nullptr && applies(*group)) {
            props.insert(group->mhProps);
            any = true;
        }
    }
    return any;
}

} // namespace

MetaClassDescription* GroupDefinition::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<GroupDefinition>();
}

bool GroupDefinition::AppliesToNode(DlgNode& node) const
{
    // The two general categories match without a look at the node's class, so they also cover a
    // node that has no class info.
    if (mGroupCat == kAll || mGroupCat == kAllNodes)
        return true;
    const DlgNodeClassInfo* info = node.GetClassInfo();
    return info != nullptr && info->mTypeID == mGroupCat;
}

bool GroupDefinition::AppliesToChild(DlgChild& child) const
{
    if (mGroupCat == kAll || mGroupCat == kAllChildren)
        return true;
    // The same category field is compared with child type ids here and with node type ids above,
    // so a number used by both would select both.
    const DlgChildClassInfo* info = child.GetClassInfo();
    return info != nullptr && info->mChildTypeID == mGroupCat;
}

int GroupDefinition::MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                             MetaMemberDescription* member, void* userData)
{
    auto& group = *static_cast<GroupDefinition*>(object);
    const int result = Meta::MetaOperation_SerializeDefault(object, description, member, userData);
    auto* stream = static_cast<MetaStream*>(userData);
    // Version 1 stored categories 999 lower than they are used now: a stored 5 becomes 1004. The
    // version is changed along with the category, so a group written back from memory carries the
    // new number together with the new version.
    if (stream->GetMode() == MetaStream::eMode_Read && group.mVer == 1) {
        group.mGroupCat += 999;
        group.mVer = kCurrentVersion;
    }
    return result;
}

DlgObjectPropsMap::DlgObjectPropsMap(const DlgObjectPropsMap& source) : UID::Generator(source)
{
    *this = source;
}

DlgObjectPropsMap& DlgObjectPropsMap::operator=(const DlgObjectPropsMap& source)
{
    if (&source == this)
        return *this;
    // Has to come before the counter is copied below, because Clear also calls Reset.
    Clear();
    for (const Ptr<GroupDefinition>& group : source.mGroups) {
        auto* copy = new GroupDefinition(*group);
        // The size is the only sign of whether the append worked. A copy the array did not take
        // has no owner and is deleted here; the loop then goes on with the next group.
        const int before = mGroups.GetSize();
        mGroups.AppendElement(copy);
        if (mGroups.GetSize() == before)
            delete copy;
    }
    // The copied groups keep their ids, so the counter has to continue from the source's value;
    // otherwise a new group could get an id already in use.
    miNextUniqueID = source.miNextUniqueID;
    return *this;
}

DlgObjectPropsMap::~DlgObjectPropsMap()
{
    Clear();
}

MetaClassDescription* DlgObjectPropsMap::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<DlgObjectPropsMap>();
}

GroupDefinition* DlgObjectPropsMap::AddGroup()
{
    auto* group = new GroupDefinition();
    const int before = mGroups.GetSize();
    mGroups.AppendElement(group);
    if (mGroups.GetSize() == before) {
        delete group;
        return nullptr;
    }
    // The id is drawn only once the array holds the group, so a failed append uses up none.
    group->TakeUniqueID(*this);
    return group;
}

GroupDefinition* DlgObjectPropsMap::FindGroup(int32_t id)
{
    for (const Ptr<GroupDefinition>& group : mGroups) {
        if (group->miUniqueID == id)
            return group.Get();
    }
    // An unknown id gives null, and callers have to expect it.
    return nullptr;
}

void DlgObjectPropsMap::RemoveGroup(int32_t id)
{
    for (int i = 0; i < mGroups.GetSize(); ++i) {
        if (mGroups[i]->miUniqueID == id) {
            delete mGroups[i].Get();
            mGroups[i] = nullptr;
            mGroups.RemoveElement(i);
            // Stops at the first match, as the elements after it have moved and the index no
            // longer fits. An unknown id changes nothing.
            return;
        }
    }
}

void DlgObjectPropsMap::Clear()
{
    // The group objects are deleted one by one because emptying the array alone is not relied on
    // to free them.
    for (Ptr<GroupDefinition>& group : mGroups) {
        delete group.Get();
        group = nullptr;
    }
    mGroups.ClearElements();
    Reset();
}

void DlgObjectPropsMap::CopyFrom(const DlgObjectPropsMap& source)
{
    if (&source == this)
        return;
    Clear();
    for (const Ptr<GroupDefinition>& from : source.mGroups) {
        if (GroupDefinition* group = AddGroup()) {
            // AddGroup has already drawn an id for the new group; the source's id replaces it, so
            // look-ups by id find the same group in both maps.
            group->miUniqueID = from->miUniqueID;
            group->mVer = from->mVer;
            group->mGroupCat = from->mGroupCat;
            group->mhProps = from->mhProps;
        }
    }
}

bool DlgObjectPropsMap::GetNodeGroupProps(DlgNode& node, Set<Handle<PropertySet>>& props)
{
    return InsertApplying(mGroups, props, [&node](const GroupDefinition& g) { return g.AppliesToNode(node); });
}

bool DlgObjectPropsMap::GetChildGroupProps(DlgChild& child, Set<Handle<PropertySet>>& props)
{
    return InsertApplying(mGroups, props, [&child](const GroupDefinition& g) { return g.AppliesToChild(child); });
}

int DlgObjectPropsMap::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*,
                                               void* userData)
{
    auto& map = *static_cast<DlgObjectPropsMap*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    MetaClassDescription* groupType = ::GetMetaClassDescription<GroupDefinition>();
    uint8_t countBytes[4];
    if (stream.GetMode() == MetaStream::eMode_Write) {
        // The count is stored as four bytes, low byte first, whatever the byte order of the
        // machine.
        StoreU32LE(countBytes, uint32_t(map.mGroups.GetSize()));
        bool ok = stream.WriteData(countBytes, 4) == 4;
        for (const Ptr<GroupDefinition>& group : map.mGroups) {
            // After the first failure the remaining groups are passed over and the whole write
            // reports failure.
            if (ok)
                ok = Meta::PerformOperation(group.Get(), groupType, nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail;
        }
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // Cleared before anything is read, so a failure at the count leaves an empty map and not the
    // old groups.
    map.Clear();
    if (stream.ReadData(countBytes, 4) != 4) {
        ConsoleLine(0, nullptr) << "(\"" << stream.GetFileName() << "\") Property group map is cut short before its count";
        return eMetaOp_Fail;
    }
    const int32_t count = LoadI32LE(countBytes);
    // A damaged count is caught before memory is reserved for it. With 40 bytes left, 40 / 16
    // allows 2 groups, so a count of 3 is refused.
    if (count < 0 || count > stream.GetRemainingBytes() / kMinGroupBytes) {
        ConsoleLine(0, nullptr) << "(\"" << stream.GetFileName() << "\") Property group count " << int(count)
                                << " does not fit in what remains of the stream";
        return eMetaOp_Fail;
    }
    if (count > 0)
        map.mGroups.SetCapacity(map.mGroups.GetSize() + count);
    for (int32_t i = 0; i < count; ++i) {
        auto* group = new GroupDefinition();
        const int before = map.mGroups.GetSize();
        // The group enters the array before it is read, so that Clear also frees it if reading
        // fails. Only when the append itself fails must it be deleted separately.
        map.mGroups.AppendElement(group);
        if (map.mGroups.GetSize() == before) {
            delete group;
            map.Clear();
            return eMetaOp_Fail;
        }
        if (Meta::PerformOperation(group, groupType, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail) {
            map.Clear();
            return eMetaOp_Fail;
        }
        // A group stored without a valid id gets one from the map's generator, since FindGroup and
        // RemoveGroup know groups only by id.
        if (group->miUniqueID == UID::kInvalidUniqueID)
            group->miUniqueID = map.GetNextUniqueID(true);
    }
    return eMetaOp_Succeed;
}

DlgSystemSettings::DlgSystemSettings()
{
    Handle<PropertySet> presentation;
    presentation.SetObjectByName(String(kChoicePresentationFile), GetMetaClassDescription<PropertySet>());
    // The default group is added only if its property set can be had. Reading stored settings
    // clears the map first, so this group remains only in settings that are not filled from a
    // stream.
    if (GetObjectIfPresent(presentation) != nullptr) {
        if (GroupDefinition* group = mPropsMapUser.AddGroup()) {
            group->mGroupCat = GroupDefinition::kAllChildren;
            group->mhProps = presentation;
        }
    }
}

// Only kinds 1 and 2 have a map. Kind 4 gives null, which the collecting functions treat as having
// no parents.
DlgObjectPropsMap* DlgSystemSettings::GetPropsMap(int kind)
{
    switch (kind) {
    case 1: return &mPropsMapUser;
    case 2: return &mPropsMapProduction;
    default: return nullptr;
    }
}

void* GetObjectIfPresent(const HandleBase& handle)
{
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    if (entry == nullptr)
        return nullptr;
    // This handles an object that is absent, is flagged for loading and has nothing to load from.
    // It is marked as failed and null is returned before the handle is asked for its pointer.
    if (entry->GetObject() == nullptr && entry->HasFlag(HandleObjectInfo::eNeedsLoad | HandleObjectInfo::eUnloadedByCache) &&
        !entry->CanLoad()) {
        entry->SetFlag(HandleObjectInfo::eLoadFailed);
        entry->ClearFlag(HandleObjectInfo::eNeedsLoad);
        return nullptr;
    }
    return handle.GetHandleObjectPointer();
}

namespace {

// The innermost living scope, or null outside of any. Scopes form a chain through mpOuter.
DlgSystemSettingsReadScope* gSettingsReadScope = nullptr;

Handle<DlgSystemSettings> LookUpDlgSystemSettings()
{
    // The name is built on the first call and reused, while the handle is made anew each time.
    static const String sName(DlgSystemSettings::kFileName);
    return Handle<DlgSystemSettings>(sName);
}

} // namespace

// The look-up goes by name even inside another scope, so each scope holds a handle of its own. The
// outer scope is noted before the body replaces the global pointer.
DlgSystemSettingsReadScope::DlgSystemSettingsReadScope()
    : mSettings(LookUpDlgSystemSettings()), mpOuter(gSettingsReadScope)
{
    gSettingsReadScope = this;
}

DlgSystemSettingsReadScope::~DlgSystemSettingsReadScope()
{
    // Scopes must end in the reverse order of their start: if B starts inside A, the end of B
    // makes A current again. Ending A first would leave B's end pointing at a scope that is gone.
    gSettingsReadScope = mpOuter;
}

Handle<DlgSystemSettings> GetDlgSystemSettings()
{
    return gSettingsReadScope != nullptr ? gSettingsReadScope->mSettings : LookUpDlgSystemSettings();
}

// Gives null when the settings cannot be had. The local handle ends with this call, so the callers
// here use the pointer at once and do not keep it.
DlgSystemSettings* GetLoadedDlgSystemSettings()
{
    const Handle<DlgSystemSettings> settings = GetDlgSystemSettings();
    return static_cast<DlgSystemSettings*>(GetObjectIfPresent(settings));
}

// Empties the maps in the shared settings object itself, so the default group from the constructor
// goes too and is not added again here. Without settings nothing happens.
void ResetDlgSystemSettings()
{
    if (DlgSystemSettings* settings = GetLoadedDlgSystemSettings()) {
        settings->mPropsMapUser.Clear();
        settings->mPropsMapProduction.Clear();
    }
}

// Adds to the caller's set without clearing it. Missing settings or a kind without a map add
// nothing, so an object then simply has no group parents.
void CollectNodeGroupParents(DlgNode& node, int kind, Set<Handle<PropertySet>>& parents)
{
    DlgSystemSettings* settings = GetLoadedDlgSystemSettings();
    DlgObjectPropsMap* map = settings != nullptr ? settings->GetPropsMap(kind) : nullptr;
    if (map != nullptr)
        map->GetNodeGroupProps(node, parents);
}

void CollectChildGroupParents(DlgChild& child, int kind, Set<Handle<PropertySet>>& parents)
{
    DlgSystemSettings* settings = GetLoadedDlgSystemSettings();
    DlgObjectPropsMap* map = settings != nullptr ? settings->GetPropsMap(kind) : nullptr;
    if (map != nullptr)
        map->GetChildGroupProps(child, parents);
}

void MetaType<GroupDefinition>::InitMetaDescription(MetaClassDescription& d)
{
    using G = GroupDefinition;
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    // These members make up a stored group: the id, the category and the version at 4 bytes each,
    // and the handle with at least a 4-byte name length, which gives the 16 of kMinGroupBytes. A
    // change to this list has to be matched there.
    static MetaMemberDescription sMembers[4];
    Meta::InitMember(sMembers[0], "Baseclass_UID::Owner", Meta::BaseOffsetIn<G, UID::Owner>(), MemberFlag_BaseClass,
                     &GetMetaClassDescription<UID::Owner>);
    Meta::InitMember(sMembers[1], "mGroupCat", Meta::OffsetInStorage(&G::mGroupCat), DlgMeta::kMemberFlag20,
                     &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[2], "mVer", Meta::OffsetInStorage(&G::mVer), DlgMeta::kMemberFlag20,
                     &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[3], "mhProps", Meta::OffsetInStorage(&G::mhProps), DlgMeta::kMemberFlag20,
                     &GetMetaClassDescription<Handle<PropertySet>>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &G::MetaOperation_Serialize, nullptr},
        {DlgMeta::kOperation4, &Meta::MetaOperation_Return1, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

void MetaType<DlgObjectPropsMap>::InitMetaDescription(MetaClassDescription& d)
{
    // No members are described for the map, so its groups reach a stream only through this
    // handler.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &DlgObjectPropsMap::MetaOperation_Serialize, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

void MetaType<DlgSystemSettings>::InitMetaDescription(MetaClassDescription& d)
{
    using S = DlgSystemSettings;
    d.mpExt = "dss";
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mPropsMapUser", Meta::OffsetInStorage(&S::mPropsMapUser), 0,
                     &GetMetaClassDescription<DlgObjectPropsMap>);
    Meta::InitMember(sMembers[1], "mPropsMapProduction", Meta::OffsetInStorage(&S::mPropsMapProduction), 0,
                     &GetMetaClassDescription<DlgObjectPropsMap>);
    Meta::LinkMembers(d, sMembers);
    // Stored member-wise; named so that the object cache can read the resource.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &Meta::MetaOperation_SerializeDefault, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
