/*
 * Works on the run-time type records: it links members and operations into them, looks them up,
 * runs object operations and takes the records down. Base classes sit in the member list as
 * records with MemberFlag_BaseClass, so casts and derivation tests are recursive walks of that
 * list which resolve member types on the way. An operation goes into a list and, when its id fits,
 * also into a table for direct lookup. Adding a member or an operation drops the member plan,
 * since the plan was worked out from them.
 */
#include "meta/MetaClassDescription.h"

#include "foundation/Heap.h"
#include "meta/BesideFrame.h"
#include "meta/ScriptEnum.h"
#include "meta/SerializedVersionInfo.h"

#include <cstring>

MetaClassDescription* MetaMemberDescription::ResolveMemberClassDescription()
{
    // Unresolved, the type may not be made yet: making it is the game thread's.
    if (BesideFrame::Refuse("a member's type"))
        return nullptr;
    mpMemberDesc = mpMemberDescGetter ? mpMemberDescGetter() : nullptr;
    // A member without a getter also counts as resolved, with null as its lasting answer. The
    // refusal above leaves the flag clear, so a later call tries again.
    mFlags |= MemberFlag_TypeResolved;
    return mpMemberDesc;
}

void MetaMemberDescription::ReleaseValueLists()
{
    // The flags decide which list is walked; with both kinds set, only the enum records are
    // released.
    if (mFlags & (MemberFlag_EnumInt | MemberFlag_EnumIntAlt)) {
        MetaEnumDescription* value = mpEnumDescriptions;
        while (value) {
            // Read before the record is freed or zeroed, since either loses the link.
            MetaEnumDescription* next = value->mpNext;
            if (value->mFlags & kMetaEnumHeapAllocated) {
                // The name goes first, as it is reached through the record freed next.
                GetHeap().Free(const_cast<char*>(value->mpEnumName));
                GetHeap().Free(value);
            } else {
                *value = MetaEnumDescription();
            }
            value = next;
        }
    } else if (mFlags & MemberFlag_FlagList) {
        MetaFlagDescription* bit = mpFlagDescriptions;
        while (bit) {
            MetaFlagDescription* next = bit->mpNext;
            *bit = MetaFlagDescription();
            bit = next;
        }
    }
    mpEnumDescriptions = nullptr;
    mpFlagDescriptions = nullptr;
}

String MetaClassDescription::GetTypeName() const
{
    return Meta::CleanTypeName(mpTypeInfoName);
}

Symbol MetaClassDescription::GetNameSymbol() const
{
    // Worked out from the cleaned name at each call; the stored mHash is not consulted.
    return Symbol(GetTypeName());
}

void* MetaClassDescription::New() const
{
    return mpVTable && mpVTable->New ? mpVTable->New() : nullptr;
}

void MetaClassDescription::Delete(void* object) const
{
    if (object && mpVTable && mpVTable->Delete)
        mpVTable->Delete(object);
}

bool MetaClassDescription::Construct(void* memory) const
{
    // False means that nothing ran and the memory is still raw, so the caller must not treat it as
    // an object.
    if (memory == nullptr || mpVTable == nullptr || mpVTable->Construct == nullptr)
        return false;
    mpVTable->Construct(memory);
    return true;
}

bool MetaClassDescription::CopyConstruct(void* memory, const void* source) const
{
    if (memory == nullptr || source == nullptr || mpVTable == nullptr || mpVTable->CopyConstruct == nullptr)
        return false;
    mpVTable->CopyConstruct(memory, source);
    return true;
}

void MetaClassDescription::Destroy(void* object) const
{
    if (object && mpVTable && mpVTable->Destroy)
        mpVTable->Destroy(object);
}

void MetaClassDescription::CastToConcreteObject(void** object, MetaClassDescription** description) const
{
    // Without an entry both pointers stay as they were, and the caller goes on with the type it
    // already had.
    if (object && description && mpVTable && mpVTable->CastToConcreteObject)
        mpVTable->CastToConcreteObject(object, description);
}

void MetaClassDescription::AddMember(MetaMemberDescription* member)
{
    if (member == nullptr)
        return;
    member->mpHostClass = this;
    // The record becomes the tail, so it must not be in a list already: clearing its link would
    // cut off whatever followed it there.
    member->mpNextMember = nullptr;
    Meta::DeleteMemberPlan(*this);
    // Walks the address of each link rather than the records, so an empty list needs no case of
    // its own.
    MetaMemberDescription** link = &mpFirstMember;
    while (*link)
        link = &(*link)->mpNextMember;
    *link = member;
}

void MetaClassDescription::InstallSpecializedMetaOperation(MetaOperationDescription* operation)
{
    if (operation == nullptr)
        return;
    // This also catches the same node installed twice, which would otherwise end up linked to
    // itself.
    for (const MetaOperationDescription* node = mMetaOperationsList; node; node = node->mpNext) {
        if (node->mId == operation->mId)
            return;
    }
    operation->mpNext = mMetaOperationsList;
    mMetaOperationsList = operation;
    // Ids outside 0..33 live in the list alone, such as the 34 that ContainerInterface installs.
    if (operation->mId >= 0 && operation->mId < kOperationTableSize)
        mOperationTable[operation->mId] = operation->mpOpFn;
    // Plans hold the operations they found, their own type's and those of the types they took in.
    Meta::DeleteMemberPlan(*this);
}

MetaOperation MetaClassDescription::GetOperationSpecialization(int32_t id) const
{
    // For these ids a null entry is final: installing fills list and table together, so searching
    // the list would find nothing more.
    if (id >= 0 && id < kOperationTableSize)
        return mOperationTable[id];
    for (const MetaOperationDescription* node = mMetaOperationsList; node; node = node->mpNext) {
        if (node->mId == id)
            return node->mpOpFn;
    }
    return nullptr;
}

void* MetaClassDescription::CastToBase(void* object, MetaClassDescription* wanted)
{
    if (this == wanted)
        return object;
    if (object == nullptr)
        return nullptr;
    for (MetaMemberDescription* member = mpFirstMember; member; member = member->mpNextMember) {
        if ((member->mFlags & MemberFlag_BaseClass) == 0)
            continue;
        MetaClassDescription* base = member->GetMemberClassDescription();
        if (base == nullptr)
            continue;
        // Offsets add up along the path: a base at 8 that has the wanted base at 16 gives object +
        // 24. The first hit wins when a type is inherited twice.
        if (void* found = base->CastToBase(static_cast<char*>(object) + member->mOffset, wanted))
            return found;
    }
    return nullptr;
}

bool MetaClassDescription::IsDerivedFrom(MetaClassDescription* other)
{
    // A type counts as derived from itself. No object is needed here, unlike in CastToBase.
    if (this == other)
        return true;
    if (other == nullptr)
        return false;
    for (MetaMemberDescription* member = mpFirstMember; member; member = member->mpNextMember) {
        if ((member->mFlags & MemberFlag_BaseClass) == 0)
            continue;
        MetaClassDescription* base = member->GetMemberClassDescription();
        if (base && base->IsDerivedFrom(other))
            return true;
    }
    return false;
}

MetaMemberDescription* MetaClassDescription::FindMember(const String& name) const
{
    for (MetaMemberDescription* member = mpFirstMember; member; member = member->mpNextMember) {
        // A member without a name compares as the empty string, so an empty name can find it.
        const char* memberName = member->mpName ? member->mpName : "";
        const size_t length = std::strlen(memberName);
        if (length == name.Length() && std::memcmp(memberName, name.CStr(), length) == 0)
            return member;
    }
    return nullptr;
}

void MetaClassDescription::Release()
{
    // Comes first, while the names and members are still in place to be looked at.
    if (mFlags & MetaFlag_HeapAllocated)
        ScriptEnum::NoteReleased(*this);
    delete mpCompiledVersionInfo;
    mpCompiledVersionInfo = nullptr;
    Meta::DeleteMemberPlan(*this);
    MetaMemberDescription* member = mpFirstMember;
    while (member) {
        MetaMemberDescription* next = member->mpNextMember;
        // Has to precede the release of the member, whose flags and list heads it reads.
        member->ReleaseValueLists();
        if (member->mFlags & MemberFlag_HeapAllocated)
            GetHeap().Free(member);
        else
            *member = MetaMemberDescription();
        member = next;
    }
    if (mFlags & MetaFlag_HeapAllocated) {
        // Only a heap-made record owns its type name; a static one merely drops the pointer.
        GetHeap().Free(const_cast<char*>(mpTypeInfoName));
        // The record is gone after this, and the other branch zeroes mpNext, so whoever walks the
        // registry must take the next record before calling Release.
        GetHeap().Free(this);
    } else {
        *this = MetaClassDescription();
    }
}
