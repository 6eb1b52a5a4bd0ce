/*
 * Describes a resource entry to the meta system, so that generic code and scripts can handle one
 * without owning it. The class operations make, copy and destroy nothing, because entries come
 * from HandleObjectInfo::Create and its pool. InitMetaDescription lists four of the entry's fields
 * and installs the operations that scripts and name queries go through. Those operations receive
 * the entry as an untyped pointer and fail on null.
 */
#include "resources/HandleObjectInfoMeta.h"

#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"

#include <cstddef>

namespace {

void* NewNothing()
{
    return nullptr;
}
void DoNothing(void*) {}
void CopyNothing(void*, const void*) {}

// A script object holding the entry counts as one more reference while it lives.
int ScriptAttached(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    if (object == nullptr)
        return eMetaOp_Fail;
    static_cast<HandleObjectInfo*>(object)->ModifyRefCount(+1);
    return eMetaOp_Succeed;
}

// Must pair with one ScriptAttached. Going from 1 to 0 frees nothing here: the entry is counted
// for the next FreeUnreferencedEntries, which spares it if a new reference has come by then.
int ScriptDetached(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    if (object == nullptr)
        return eMetaOp_Fail;
    static_cast<HandleObjectInfo*>(object)->ModifyRefCount(-1);
    return eMetaOp_Succeed;
}

int EntryToString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    *static_cast<String*>(userData) = static_cast<const HandleObjectInfo*>(object)->GetName();
    return eMetaOp_Succeed;
}

// userData must point to a String, which is overwritten: an entry named "a.b" gives "Cached
// Object: a.b", whether or not the cache holds it.
int EntryObjectName(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    *static_cast<String*>(userData) =
        String::Concat(String("Cached Object: "), static_cast<const HandleObjectInfo*>(object)->GetName());
    return eMetaOp_Succeed;
}

} // namespace

const MetaClassOperations* MetaType<HandleObjectInfo>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&NewNothing, &DoNothing, &DoNothing, &CopyNothing, &DoNothing,
                                                     nullptr};
    return &sOperations;
}

void MetaType<HandleObjectInfo>::InitMetaDescription(MetaClassDescription& d)
{
    using H = HandleObjectInfo;
    // Static, since the description is handed the addresses of these elements. The size must match
    // the InitMember calls below, as the loop adds every element.
    static MetaMemberDescription sMembers[4];
    Meta::InitMember(sMembers[0], "mObjectName", Meta::OffsetInStorage(&H::mObjectName), 0,
                     &GetMetaClassDescription<String>);
    // The flag word is stored as a plain 32-bit word of named bits.
    Meta::InitMember(sMembers[1], "mFlags", Meta::OffsetInStorage(&H::mFlags), 0, &GetMetaClassDescription<Flags>);
    Meta::InitMember(sMembers[2], "mHandleCount", Meta::OffsetInStorage(&H::mHandleCount), 0,
                     &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[3], "mLockCount", Meta::OffsetInStorage(&H::mLockCount), 0,
                     &GetMetaClassDescription<int>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
    static MetaOperationDescription sOps[] = {
        {eMetaOp_ScriptLock, &ScriptAttached, nullptr},
        {eMetaOp_ScriptUnlock, &ScriptDetached, nullptr},
        {eMetaOp_ToString, &EntryToString, nullptr},
        {eMetaOp_GetObjectName, &EntryObjectName, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
}
