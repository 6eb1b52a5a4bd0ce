/*
 * Manages the palettes and palette groups of one class: creating, finding, removing, copying,
 * storing and repairing them. Both lists own their elements, and palettes refer to groups by ID
 * rather than by pointer, so the IDs drawn from the class's own generator have to stay consistent
 * with mDefaultPaletteGroupID and each palette's mGroupMembershipUID. Palettes hang their property
 * sets under the class's set, which therefore has to outlive them. Reading empties the lists,
 * fills them from the stream, then runs Repair to restore the ID rules before the palettes are
 * linked to the class's keys.
 */
#include "chore/ActingPaletteClass.h"

#include "chore/ActingStreamCounts.h"
#include "chore/PaletteClassStatus.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// The pointer elements do not delete what they point to, so the object is deleted explicitly
// before its slot is removed. Later elements move down by one, which matters to any caller holding
// an index.
template <class T>
void DeleteAt(DCArray<Ptr<T>>& array, int index)
{
    delete array[index].Get();
    array[index] = nullptr;
    array.RemoveElement(index);
}

template <class T>
void DeleteAll(DCArray<Ptr<T>>& array)
{
    for (Ptr<T>& element : array) {
        delete element.Get();
        element = nullptr;
    }
    array.ClearElements();
}

// The list owns the element on success; on failure, seen by the size not changing, the element is
// deleted here. Either way the caller gives it up, and may use its pointer again only after true.
template <class T>
bool AppendOwned(DCArray<Ptr<T>>& array, T* element)
{
    if (element == nullptr)
        return false;
    const int before = array.GetSize();
    array.AppendElement(element);
    if (array.GetSize() == before) {
        delete element;
        return false;
    }
    return true;
}

} // namespace

ActingPaletteClass::ActingPaletteClass()
{
    // A class starts with one group, so that NewPalette has a valid default ID to give its
    // palettes.
    AddDefaultGroup();
}

// No default group is added here, because the source's groups are copied along with its default
// ID. The generator's state is copied too, so new IDs continue from where the source stood instead
// of starting over among the copied ones.
ActingPaletteClass::ActingPaletteClass(const ActingPaletteClass& other)
    : UID::Generator(other), UID::Owner(other), ActingOverridablePropOwner(other), mName(other.mName),
      mAlternateNames(other.mAlternateNames), mDefaultPaletteGroupID(other.mDefaultPaletteGroupID),
      mFlags(other.mFlags)
{
    CopyContentsFrom(other);
}

ActingPaletteClass& ActingPaletteClass::operator=(const ActingPaletteClass& other)
{
    if (this == &other)
        return *this;
    // The old lists go before anything is copied, because CopyContentsFrom only appends. The
    // self-assignment test above is what keeps this from deleting the source.
    RemoveAllPalettes();
    RemoveAllGroups();
    UID::Generator::operator=(other);
    UID::Owner::operator=(other);
    ActingOverridablePropOwner::operator=(other);
    mName = other.mName;
    mAlternateNames = other.mAlternateNames;
    mDefaultPaletteGroupID = other.mDefaultPaletteGroupID;
    mFlags = other.mFlags;
    CopyContentsFrom(other);
    return *this;
}

ActingPaletteClass::~ActingPaletteClass()
{
    // The statuses that play it let go of it first.
    PaletteClassRuntime::DeleteStatusesOfClass(this);
    // Done here rather than left to the members, which do not delete their objects. The class's
    // property set belongs to the base and still exists at this point, so the palettes' sets can
    // leave it.
    RemoveAllPalettes();
    RemoveAllGroups();
}

MetaClassDescription* ActingPaletteClass::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<ActingPaletteClass>();
}

void ActingPaletteClass::CopyContentsFrom(const ActingPaletteClass& other)
{
    for (const Ptr<ActingPaletteGroup>& group : other.mPaletteGroupPtrs)
        AppendGroup(new ActingPaletteGroup(*group));
    const Handle<PropertySet> self = GetOverridablePropsHandle();
    for (const Ptr<ActingPalette>& palette : other.mPalettePtrs) {
        // The palette's copy constructor has already cloned its resources and put their sets under
        // the copy's set. Moving the copy's set alone therefore brings the whole branch under this
        // class.
        auto* copy = new ActingPalette(*palette);
        // The copy came under the other class's keys; it belongs under this one's.
        copy->ReparentOverridableProps(self);
        AppendPalette(copy);
    }
}

bool ActingPaletteClass::AppendPalette(ActingPalette* palette)
{
    return AppendOwned(mPalettePtrs, palette);
}

bool ActingPaletteClass::AppendGroup(ActingPaletteGroup* group)
{
    return AppendOwned(mPaletteGroupPtrs, group);
}

// ---- Palettes ----

ActingPalette* ActingPaletteClass::NewPalette()
{
    // The palette joins the default group by ID. Its own ID is drawn only after the append has
    // succeeded, so a failed one uses up no number.
    auto* palette = new ActingPalette(mDefaultPaletteGroupID);
    if (!AppendPalette(palette))
        return nullptr;
    palette->TakeUniqueID(*this);
    palette->AddOverridableParent(GetOverridablePropsHandle());
    return palette;
}

// An unknown ID changes nothing. The search ends at the first match, as IDs are meant to be unique
// within the class.
void ActingPaletteClass::RemovePalette(int32_t uniqueID)
{
    for (int i = 0; i < mPalettePtrs.GetSize(); ++i) {
        if (mPalettePtrs[i]->miUniqueID == uniqueID) {
            DeleteAt(mPalettePtrs, i);
            return;
        }
    }
}

ActingPalette* ActingPaletteClass::FindPaletteByUID(int32_t uniqueID) const
{
    for (const Ptr<ActingPalette>& palette : mPalettePtrs) {
        if (palette->miUniqueID == uniqueID)
            return palette.Get();
    }
    return nullptr;
}

void ActingPaletteClass::RemoveAllPalettes()
{
    DeleteAll(mPalettePtrs);
}

// ---- Groups ----

ActingPaletteGroup* ActingPaletteClass::AddGroup(const String& name)
{
    // Does not look for an existing group of that name, so duplicates are possible; only
    // NewGroup's generated names are checked.
    auto* group = new ActingPaletteGroup();
    if (!AppendGroup(group))
        return nullptr;
    group->TakeUniqueID(*this);
    group->mWeight = 1.0f;
    group->mName = name;
    return group;
}

// A given name is used as it is. Without one, the first free number is taken: with the groups
// Default and New Group 1, the candidate New Group 1 is found taken and New Group 2 is used. The
// comparison ignores case.
ActingPaletteGroup* ActingPaletteClass::NewGroup(const String& name)
{
    if (!name.Empty())
        return AddGroup(name);
    // At most one number per group is taken, so a free one is found within count + 1 tries.
    for (int32_t n = 1; n <= mPaletteGroupPtrs.GetSize() + 1; ++n) {
        String candidate("New Group ");
        candidate.Append(String::ConstructFromInt(n));
        if (FindGroupByName(candidate) == nullptr)
            return AddGroup(candidate);
    }
    return nullptr;
}

// Adds a group each time it is called and makes it the default, without checking for an earlier
// one. Callers use it when the list is empty.
ActingPaletteGroup* ActingPaletteClass::AddDefaultGroup()
{
    ActingPaletteGroup* group = AddGroup(String("Default"));
    if (group != nullptr)
        mDefaultPaletteGroupID = group->miUniqueID;
    return group;
}

void ActingPaletteClass::RemoveGroup(int32_t uniqueID, bool deletePalettes)
{
    // The default group takes in the palettes of removed groups and the new ones, so it cannot be
    // removed itself.
    if (uniqueID == mDefaultPaletteGroupID) {
        ConsoleLine(0, nullptr) << "Warning: Removing the default Acting Palette Group is not permitted\n";
        return;
    }
    // The members' IDs are gathered first because RemovePalette shifts mPalettePtrs, which would
    // upset a loop running over that list.
    std::vector<int32_t> members;
    for (const Ptr<ActingPalette>& palette : mPalettePtrs) {
        if (palette->mGroupMembershipUID == uniqueID)
            members.push_back(palette->miUniqueID);
    }
    const ActingPaletteGroup* fallback = GetDefaultGroup();
    const int32_t fallbackID = fallback != nullptr ? fallback->miUniqueID : UID::kInvalidUniqueID;
    for (int32_t id : members) {
        if (deletePalettes) {
            RemovePalette(id);
        } else if (ActingPalette* palette = FindPaletteByUID(id)) {
            palette->mGroupMembershipUID = fallbackID;
        }
    }
    for (int i = 0; i < mPaletteGroupPtrs.GetSize(); ++i) {
        if (mPaletteGroupPtrs[i]->miUniqueID == uniqueID) {
            DeleteAt(mPaletteGroupPtrs, i);
            return;
        }
    }
}

// When the default ID matches no group, the first group stands in for it, without the stored ID
// being changed. Null means that the class has no groups.
ActingPaletteGroup* ActingPaletteClass::GetDefaultGroup() const
{
    if (ActingPaletteGroup* group = FindGroupByUID(mDefaultPaletteGroupID))
        return group;
    return mPaletteGroupPtrs.IsEmpty() ? nullptr : mPaletteGroupPtrs[0].Get();
}

ActingPaletteGroup* ActingPaletteClass::FindGroupByUID(int32_t uniqueID) const
{
    for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs) {
        if (group->miUniqueID == uniqueID)
            return group.Get();
    }
    return nullptr;
}

ActingPaletteGroup* ActingPaletteClass::FindGroupByName(const String& name) const
{
    for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs) {
        if (group->mName.EqualsNoCase(name.View()))
            return group.Get();
    }
    return nullptr;
}

// Leaves mDefaultPaletteGroupID and the palettes' memberships as they were, now naming deleted
// groups. Callers that go on using the class have to set them anew.
void ActingPaletteClass::RemoveAllGroups()
{
    DeleteAll(mPaletteGroupPtrs);
}

// ---- Copies ----

void ActingPaletteClass::CopyTo(ActingPaletteClass& destination, UID::Generator& generator,
                                const Handle<PropertySet>& parent)
{
    if (&destination == this)
        return;
    // The class's keys are copied first; the palettes below are then placed under the
    // destination's own set, not under the source's.
    CopyOverridableProps(destination, parent);
    destination.RemoveAllGroups();
    // AddGroup supplies an owned group with a temporary ID and name, and the assignment then
    // overwrites it with the source group.
    for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs) {
        if (ActingPaletteGroup* copy = destination.AddGroup(group->mName))
            *copy = *group;
    }
    // Set after the groups are made, since AddGroup draws numbers from this same counter.
    destination.miNextUniqueID = miNextUniqueID;
    destination.mDefaultPaletteGroupID = mDefaultPaletteGroupID;
    destination.mAlternateNames = mAlternateNames;
    destination.mName = mName;
    destination.RemoveAllPalettes();
    const Handle<PropertySet> destinationProps = destination.GetOverridablePropsHandle();
    for (const Ptr<ActingPalette>& palette : mPalettePtrs) {
        ActingPalette* copy = destination.NewPalette();
        if (copy == nullptr)
            continue;
        palette->CopyTo(*copy, destination, destinationProps);
        // NewPalette and the palette's CopyTo both draw new IDs, which are replaced here by the
        // source's. A palette with ID 5 is thus found under 5 in the destination too.
        copy->miUniqueID = palette->miUniqueID;
    }
    // The class's own ID comes from the generator passed in, whereas its palettes and groups are
    // numbered by the class itself.
    destination.TakeUniqueID(generator);
}

// ---- Stored form ----

bool ActingPaletteClass::WriteContents(MetaStream& stream)
{
    MetaClassDescription* paletteType = ::GetMetaClassDescription<ActingPalette>();
    MetaClassDescription* groupType = ::GetMetaClassDescription<ActingPaletteGroup>();
    // Palettes come before groups, each list behind its count: two palettes and one group are
    // stored as 2, palette, palette, 1, group. ReadPalettes and ReadGroups depend on this order.
    if (!ActingStreamCounts::Write(stream, mPalettePtrs.GetSize()))
        return false;
    for (const Ptr<ActingPalette>& palette : mPalettePtrs) {
        if (Meta::PerformOperation(palette.Get(), paletteType, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
            return false;
    }
    if (!ActingStreamCounts::Write(stream, mPaletteGroupPtrs.GetSize()))
        return false;
    for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs) {
        if (Meta::PerformOperation(group.Get(), groupType, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
            return false;
    }
    return true;
}

bool ActingPaletteClass::ReadPalettes(MetaStream& stream)
{
    int32_t count = 0;
    if (!ActingStreamCounts::Read(stream, count))
        return false;
    MetaClassDescription* paletteType = ::GetMetaClassDescription<ActingPalette>();
    // The palettes made to read into draw IDs that the stored ones replace; the generator goes
    // back to the number the stream holds.
    const int32_t storedNext = GetNextUniqueID(true);
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
        ActingPalette* palette = NewPalette();
        ok = palette != nullptr &&
             Meta::PerformOperation(palette, paletteType, nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail &&
             !stream.IsFailed();
    }
    // Put back even when reading failed. If the stream gave 8 as the next number, it is 8 again
    // however many palettes were read, so loading does not push the numbering up.
    miNextUniqueID = storedNext;
    return ok;
}

bool ActingPaletteClass::ReadGroups(MetaStream& stream)
{
    int32_t count = 0;
    if (!ActingStreamCounts::Read(stream, count))
        return false;
    MetaClassDescription* groupType = ::GetMetaClassDescription<ActingPaletteGroup>();
    // Saved for the same reason as in ReadPalettes: AddGroup draws a temporary ID for each group.
    const int32_t storedNext = GetNextUniqueID(true);
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
        // The stored name replaces the temporary one; numbering by position spares the search of
        // NewGroup, which stored names chosen to collide would make slow.
        String temporary("New Group ");
        // The list was emptied before reading, so the numbers start at 1 and the fifth group read
        // is temporarily New Group 5.
        temporary.Append(String::ConstructFromInt(mPaletteGroupPtrs.GetSize() + 1));
        ActingPaletteGroup* group = AddGroup(temporary);
        ok = group != nullptr &&
             Meta::PerformOperation(group, groupType, nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail &&
             !stream.IsFailed();
    }
    miNextUniqueID = storedNext;
    return ok;
}

// Restores the ID rules in an order that matters: first the counter, then a missing group and
// missing IDs, which draw on it, then the default group, and last the memberships, which are
// checked against the final group IDs. Returns true when a group, an ID, the default or a
// membership was changed; correcting the counter alone does not count.
bool ActingPaletteClass::Repair()
{
    bool updated = false;
    // A stored next ID below 1 would hand the repairs below IDs that are invalid again.
    if (miNextUniqueID < 1) {
        // Starting from 0 ignores invalid IDs. Palettes 3 and 7 with group 2 give 8 as the next
        // number; with no valid ID at all it is 1.
        int32_t highest = 0;
        for (const Ptr<ActingPalette>& palette : mPalettePtrs)
            highest = std::max(highest, palette->miUniqueID);
        for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs)
            highest = std::max(highest, group->miUniqueID);
        // Adding 1 is allowed only while the result stays below kUniqueIDLimit; otherwise
        // numbering starts again at 1.
        miNextUniqueID = highest < UID::kUniqueIDLimit - 1 ? highest + 1 : 1;
    }
    if (mPaletteGroupPtrs.IsEmpty()) {
        AddDefaultGroup();
        updated = true;
    }
    for (const Ptr<ActingPalette>& palette : mPalettePtrs) {
        if (palette->miUniqueID < 1) {
            ConsoleLine(0, nullptr) << "Warning: While serializing ActingPalette \"" << palette->mName
                                    << "\", unique ID not found.  Updating...\n";
            palette->TakeUniqueID(*this);
            updated = true;
        }
    }
    // Has to come before the default is chosen, because that step copies the first group's ID and
    // would otherwise store an invalid one.
    for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs) {
        if (group->miUniqueID < 1) {
            ConsoleLine(0, nullptr) << "Warning: While serializing ActingPaletteGroup \"" << group->mName
                                    << "\", unique ID not found.  Updating...\n";
            group->TakeUniqueID(*this);
            updated = true;
        }
    }
    // Covers a stored default that names no group as well as a stream that gave none, where the
    // value is still kInvalidUniqueID.
    if (!mPaletteGroupPtrs.IsEmpty() && FindGroupByUID(mDefaultPaletteGroupID) == nullptr) {
        ActingPaletteGroup* first = mPaletteGroupPtrs[0].Get();
        mDefaultPaletteGroupID = first->miUniqueID;
        ConsoleLine(0, nullptr) << "ActingPaletteClass::MetaOperation_Serialize"
                                << ": Warning, no default palette group specified in ActingPaletteClass \"" << mName
                                << "\", setting \"" << first->mName << "\" as default.\n";
        updated = true;
    }
    // Collecting the IDs once avoids walking the group list for every palette. A group stored with
    // ID 0 has been renumbered by now, so a palette whose membership is 0 finds no match and moves
    // to the default group.
    std::unordered_set<int32_t> groupIDs;
    for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs)
        groupIDs.insert(group->miUniqueID);
    for (const Ptr<ActingPalette>& palette : mPalettePtrs) {
        if (groupIDs.count(palette->mGroupMembershipUID) == 0) {
            palette->mGroupMembershipUID = mDefaultPaletteGroupID;
            updated = true;
        }
    }
    return updated;
}

int ActingPaletteClass::MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                                MetaMemberDescription* member, void* userData)
{
    auto* self = static_cast<ActingPaletteClass*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (self == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    const bool reading = stream->GetMode() == MetaStream::eMode_Read;
    if (!reading) {
        self->mFlags.Set(kFlagSerialized);
    } else {
        // What the stream holds replaces the class's lists (a new class holds its "Default").
        self->RemoveAllPalettes();
        // Clearing the default ID as well keeps the old class's number from being mistaken for a
        // stored one; Repair picks a group if none is read.
        self->RemoveAllGroups();
        self->mDefaultPaletteGroupID = UID::kInvalidUniqueID;
    }
    // The class's own members go first, among them the next ID, which ReadPalettes and ReadGroups
    // save and put back.
    bool ok = Meta::MetaOperation_SerializeDefault(object, description, member, userData) != eMetaOp_Fail &&
              !stream->IsFailed();
    self->mFlags.Set(kFlagSerialized);
    // Groups are not tried once the palettes have failed, as the stream would no longer stand at
    // the group count.
    if (ok)
        ok = reading ? self->ReadPalettes(*stream) && self->ReadGroups(*stream) : self->WriteContents(*stream);
    if (!ok && reading) {
        // A class is read whole or not at all: its style file fails, and what was read goes.
        ConsoleLine(0, nullptr) << "ActingPaletteClass \"" << self->mName << "\" in \"" << stream->GetFileName()
                                << "\" is damaged and cannot be read.\n";
        // Leaves the class with empty palettes and a single default group, like a new one, so it
        // can still be used or destroyed. Members that were already read, such as the name, are
        // kept.
        self->RemoveAllPalettes();
        self->RemoveAllGroups();
        self->AddDefaultGroup();
        return eMetaOp_Fail;
    }
    // Reached after a successful read and after a write, even a failed one; ok still decides the
    // result at the end.
    const bool updated = self->Repair();
    const Handle<PropertySet> props = self->GetOverridablePropsHandle();
    // Linking again does no harm to palettes that NewPalette already linked, since a set that is
    // already a parent is not added twice.
    for (const Ptr<ActingPalette>& palette : self->mPalettePtrs)
        palette->AddOverridableParent(props);
    if (updated)
        ConsoleLine(0, nullptr) << "Updated Acting Palette Class: \"" << self->mName << "\" to most recent version.\n";
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int ActingPaletteClass::MetaOperation_LoadDependentResources(void* object, MetaClassDescription*,
                                                             MetaMemberDescription*, void*)
{
    auto* self = static_cast<ActingPaletteClass*>(object);
    if (self == nullptr)
        return eMetaOp_Fail;
    // The results for a group's idle and transitions are dropped: a failure there is reported by
    // the call but does not affect what this operation returns.
    for (const Ptr<ActingPaletteGroup>& group : self->mPaletteGroupPtrs) {
        LoadObjectDependentResources(group->mIdle);
        LoadObjectDependentResources(group->mTransitionIn);
        LoadObjectDependentResources(group->mTransitionOut);
    }
    bool all = true;
    for (const Ptr<ActingPalette>& palette : self->mPalettePtrs) {
        // Runs the palette's own load operation, which goes on to its resources. The remaining
        // palettes are still loaded after a failure.
        if (LoadObjectDependentResources(*palette) != eMetaOp_Succeed)
            all = false;
    }
    return all ? eMetaOp_Succeed : eMetaOp_Fail;
}
