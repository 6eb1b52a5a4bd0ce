/*
 * Holds a slot that refers to either an animation or a chore through two handles, and lets the
 * meta system convert, compare, print and load it. The setters detach both handles before filling
 * one, and readers ask the animation first, the chore second. What concerns chores goes through
 * AnimOrChoreChores, whose types and table may be null, so each use here allows for that. Locking
 * adds one to the lock count of the entries held, and Clear takes it back before letting them go.
 * The meta operations are thin static wrappers that check their pointers and then call the
 * ordinary methods.
 */
#include "animation/AnimOrChore.h"

#include "animation/AnimOrChoreChores.h"
#include "animation/Animation.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperation.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"

namespace {

void ChangeLock(const HandleBase& handle, int delta)
{
    // A handle without an entry is passed over, so locking a slot that holds only an animation
    // changes one count.
    if (HandleObjectInfo* entry = handle.GetHandleObjectInfo())
        entry->ModifyLockCount(delta);
}

// Loaded (or loadable) object of the entry, marking it used; an entry the cache unloaded counts
// as resolving without being reloaded when reload is false.
bool Resolves(const HandleBase& handle, bool reload)
{
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    if (entry == nullptr)
        return false;
    // This test has to come before GetObjectLoading, which would bring the object back. An entry
    // with no object but without the unloaded flag still goes on to that call, even when reload is
    // false.
    if (!reload && entry->GetObject() == nullptr && entry->HasFlag(HandleObjectInfo::eUnloadedByCache)) {
        entry->SetLastUsedFrame(HandleObjectInfo::GetCurrentFrame());
        return true;
    }
    return entry->GetObjectLoading() != nullptr;
}

// The handle type's own dependent-resource load, with the one console line a failure gets.
int LoadDependencies(HandleBase& handle, MetaClassDescription* handleType)
{
    // A null type means the chore side is absent, which counts as success and not as a failed
    // load.
    if (handleType == nullptr)
        return eMetaOp_Succeed;
    MetaOperation load = handleType->GetOperationSpecialization(eMetaOp_LoadDependentResources);
    // A type without this operation yields eMetaOp_NothingDone, which is returned as it is and
    // prints nothing.
    const int result = load != nullptr ? load(&handle, handleType, nullptr, nullptr) : eMetaOp_NothingDone;
    if (result == eMetaOp_Fail) {
        String name;
        // The name is asked through the type's own operation; if that is missing or fails, the
        // line is skipped but the failure is still returned.
        MetaOperation getName = handleType->GetOperationSpecialization(eMetaOp_GetObjectName);
        if (getName != nullptr && getName(&handle, handleType, nullptr, &name) != eMetaOp_Fail)
            ConsoleLine(0, nullptr) << "\"" << name << "\": Failed to load all dependant resources.\n";
    }
    return result;
}

} // namespace

AnimOrChore& AnimOrChore::operator=(const AnimOrChore& other)
{
    // Without this test, assigning a slot to itself would drop its lock in Clear. The lock is not
    // copied: the target ends unlocked even when the source is locked.
    if (this != &other) {
        const Handle<Animation> anim = other.mhAnim;
        const Handle<Chore> chore = other.mhChore;
        Clear();
        mhAnim = anim;
        mhChore = chore;
    }
    return *this;
}

void AnimOrChore::Lock()
{
    // Two calls in a row raise each count once, not twice, so a single Clear balances them.
    if (mbLocked)
        return;
    ChangeLock(mhAnim, 1);
    ChangeLock(mhChore, 1);
    mbLocked = true;
}

void AnimOrChore::Clear()
{
    // The counts are lowered before the handles are detached, because ChangeLock finds the entry
    // through the handle.
    if (mbLocked) {
        ChangeLock(mhAnim, -1);
        ChangeLock(mhChore, -1);
        mbLocked = false;
    }
    mhAnim.Detach();
    mhChore.Detach();
}

void AnimOrChore::SetAnimation(HandleObjectInfo* entry)
{
    mhAnim.Detach();
    mhChore.Detach();
    mhAnim = entry;
}

void AnimOrChore::SetChore(HandleObjectInfo* entry)
{
    // An animation left in place would hide the new chore, since GetName and GetLength look at
    // mhAnim first.
    mhAnim.Detach();
    mhChore.Detach();
    mhChore = entry;
}

void AnimOrChore::SetFromName(const String& name)
{
    // Clearing comes before the extension is looked at, so a name that matches neither type leaves
    // the slot empty and unlocked.
    Clear();
    const String extension = name.Extension();
    MetaClassDescription* chore = AnimOrChoreChores::ChoreType();
    MetaClassDescription* animation = GetMetaClassDescription<Animation>();
    if (chore != nullptr && extension == chore->mpExt)
        mhChore.SetObjectByName(name, chore);
    else if (extension == animation->mpExt)
        mhAnim.SetObjectByName(name);
}

String AnimOrChore::GetName() const
{
    if (!mhAnim.GetObjectName().Empty())
        return mhAnim.GetObjectName();
    if (!mhChore.GetObjectName().Empty())
        return mhChore.GetObjectName();
    return String();
}

bool AnimOrChore::NamesEqual(const AnimOrChore& a, const AnimOrChore& b)
{
    // Only names count: two empty slots are equal, as both give an empty string.
    return a.GetName() == b.GetName();
}

float AnimOrChore::GetLength() const
{
    if (const Animation* animation = mhAnim.GetObject())
        return animation->mLength;
    const AnimOrChoreChores* chores = AnimOrChoreChores::Get();
    // A chore's length is asked through the table's mpLength; with no table, or with neither
    // object at hand, the length is 0.
    if (const Chore* chore = mhChore.GetObject(); chore != nullptr && chores != nullptr)
        return chores->mpLength(*chore);
    return 0.0f;
}

bool AnimOrChore::HasObject() const
{
    // Passing false keeps this question from reloading what the cache has dropped. The chore is
    // tried only when the animation does not resolve.
    return Resolves(mhAnim, false) || Resolves(mhChore, false);
}

int AnimOrChore::MetaOperation_ConvertFrom(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                           void* userData)
{
    auto* info = static_cast<MetaConvertFromInfo*>(userData);
    auto* self = static_cast<AnimOrChore*>(object);
    if (self != nullptr && info != nullptr && info->mpFromObject != nullptr) {
        const auto* from = static_cast<const HandleBase*>(info->mpFromObject);
        if (info->mpFromObjDescription == GetMetaClassDescription<Handle<Animation>>()) {
            self->SetAnimation(from->GetHandleObjectInfo());
            return eMetaOp_Succeed;
        }
        MetaClassDescription* choreHandle = AnimOrChoreChores::ChoreHandleType();
        // The null test matters: without it, a source with no description would equal a missing
        // chore type and be taken for a chore.
        if (choreHandle != nullptr && info->mpFromObjDescription == choreHandle) {
            self->SetChore(from->GetHandleObjectInfo());
            return eMetaOp_Succeed;
        }
    }
    return Meta::MetaOperation_ConvertFromDefault(object, type, member, userData);
}

int AnimOrChore::MetaOperation_Equivalence(void* object, MetaClassDescription*, MetaMemberDescription*,
                                           void* userData)
{
    auto* result = static_cast<MetaEquivalence*>(userData);
    if (object == nullptr || result == nullptr || result->mpOther == nullptr)
        return eMetaOp_Fail;
    // The answer goes into mbEqual, while the return value tells only whether a comparison was
    // made: two different slots still return eMetaOp_Succeed.
    result->mbEqual = NamesEqual(*static_cast<AnimOrChore*>(object), *static_cast<const AnimOrChore*>(result->mpOther));
    return eMetaOp_Succeed;
}

int AnimOrChore::MetaOperation_FromString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    // Success does not mean the slot was filled; a name with an unknown extension also ends here,
    // with the slot empty.
    static_cast<AnimOrChore*>(object)->SetFromName(*static_cast<const String*>(userData));
    return eMetaOp_Succeed;
}

int AnimOrChore::MetaOperation_LoadDependentResources(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                      void*)
{
    auto* self = static_cast<AnimOrChore*>(object);
    if (self == nullptr)
        return eMetaOp_Fail;
    // The choice goes by the stored name, not by a loaded object, and a slot with no name at all
    // succeeds with nothing to load.
    if (!self->mhAnim.GetObjectName().Empty())
        return LoadDependencies(self->mhAnim, GetMetaClassDescription<Handle<Animation>>());
    if (!self->mhChore.GetObjectName().Empty())
        return LoadDependencies(self->mhChore, AnimOrChoreChores::ChoreHandleType());
    return eMetaOp_Succeed;
}

int AnimOrChore::MetaOperation_ToString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    *static_cast<String*>(userData) = static_cast<AnimOrChore*>(object)->GetName();
    return eMetaOp_Succeed;
}

void MetaType<AnimOrChore>::InitMetaDescription(MetaClassDescription& d)
{
    using Meta::OffsetIn;
    // Static, so that the addresses handed to the description stay valid after this function
    // returns.
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mhAnim", OffsetIn(&AnimOrChore::mhAnim), 0, &GetMetaClassDescription<Handle<Animation>>);
    Meta::InitMember(sMembers[1], "mhChore", OffsetIn(&AnimOrChore::mhChore), 0, &AnimOrChoreChores::ChoreHandleType);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_ConvertFrom, &AnimOrChore::MetaOperation_ConvertFrom, nullptr},
        {eMetaOp_Equivalence, &AnimOrChore::MetaOperation_Equivalence, nullptr},
        {eMetaOp_FromString, &AnimOrChore::MetaOperation_FromString, nullptr},
        {eMetaOp_LoadDependentResources, &AnimOrChore::MetaOperation_LoadDependentResources, nullptr},
        {eMetaOp_ToString, &AnimOrChore::MetaOperation_ToString, nullptr},
    };
    for (MetaOperationDescription& operation : sOperations)
        d.InstallSpecializedMetaOperation(&operation);
}

namespace {

void RegisterAnimOrChore()
{
    // Called for its effect alone; the description it returns is not used.
    GetMetaClassDescription<AnimOrChore>();
}

// Constructed during static initialization, which hands the function above to the Resources group.
MetaTypeRegistration sAnimOrChoreTypes(MetaTypeGroup::Resources, &RegisterAnimOrChore);

} // namespace
