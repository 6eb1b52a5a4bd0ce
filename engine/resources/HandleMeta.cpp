/*
 * Implements the meta operations shared by the handle types: storing a handle as a name, turning
 * it to and from text, comparing, converting and checksumming it. The templates in the header bind
 * the resource type and pass it in, so one body serves each of them. Reading and converting from
 * text resolve the name through the object cache. The locking variants do that work on a plain
 * HandleBase and hand the outcome to an assign callback. A linked list of static records, filled
 * as descriptions are built, leads from a handle type back to its resource type.
 */
#include "resources/HandleMeta.h"

#include "foundation/Crc.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"

namespace HandleMeta {

namespace {

// Head of the list of linked records. It is constant-initialized, so a description built during
// static initialization can already link to it.
ResourceTypeRecord* sResourceTypes = nullptr;

} // namespace

void LinkResourceType(ResourceTypeRecord& record, MetaClassDescription& handleType, MetaClassDescriptionGetter resourceType)
{
    // A description is built again after the registry is released; its record is linked once.
    if (record.mpHandleType == nullptr) {
        // Linking a record twice would break the list: relinking the head would make its mpNext
        // point to itself, and the walk in GetResourceType would not end.
        record.mpNext = sResourceTypes;
        sResourceTypes = &record;
    }
    record.mpHandleType = &handleType;
    record.mpResourceType = resourceType;
}

// The record keeps a getter, not a description, so the resource type is fetched at the time of
// asking. A flagged type that has no record gives null.
MetaClassDescription* GetResourceType(const MetaClassDescription* handleType)
{
    if (handleType == nullptr || (handleType->mFlags & MetaFlag_Handle) == 0)
        return nullptr;
    for (const ResourceTypeRecord* record = sResourceTypes; record != nullptr; record = record->mpNext) {
        if (record->mpHandleType == handleType)
            return record->mpResourceType();
    }
    return nullptr;
}

// Writing an untyped handle whose entry the cache does not hold stores an empty name. Reading an
// empty or rejected name succeeds and leaves the handle's entry as it was, so the result tells
// whether the stream could be read, not whether a resource was found.
int Serialize(void* object, MetaClassDescription* type, bool typed, void* userData)
{
    auto* handle = static_cast<HandleBase*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (handle == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    if (stream->GetMode() == MetaStream::eMode_Write) {
        String name = typed || handle->IsHeldByCache() ? handle->GetObjectName() : String();
        return stream->SerializeString(name) ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // Most stored handles are empty: nothing to look up.
    if (stream->SkipEmptyString())
        return eMetaOp_Succeed;
    String name;
    if (!stream->SerializeString(name))
        return eMetaOp_Fail;
    // A name damage made unusable is said here, where the file it came from is known, and the
    // handle stays empty.
    if (!name.Empty() && FileSysBase::CheckStoredName(name, stream->GetFileName())) {
        if (typed) {
            // Without an object cache this empties the handle, whereas the untyped branch below
            // leaves it unchanged.
            handle->SetObjectByName(name, type);
        } else if (ObjCacheMgr* cache = ObjCacheMgr::Get()) {
            const String extension = name.Extension().ToLowerCopy();
            *handle = cache->FindOrAddCachedObject(name, MetaClassDescription::FindByExtension(extension.CStr()));
        }
    }
    return eMetaOp_Succeed;
}

int ToString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    *static_cast<String*>(userData) = static_cast<HandleBase*>(object)->GetObjectName();
    return eMetaOp_Succeed;
}

// Once both pointers are given this succeeds, even when the name resolves to the placeholder.
int FromString(void* object, MetaClassDescription* type, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    static_cast<HandleBase*>(object)->SetObjectByName(*static_cast<const String*>(userData), type);
    return eMetaOp_Succeed;
}

int Equivalence(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* result = static_cast<EquivalenceResult*>(userData);
    if (object == nullptr || result == nullptr || result->mpOther == nullptr)
        return eMetaOp_Fail;
    // The answer goes into mbEqual; the return value says only that the comparison took place.
    // mpOther must point to a handle as well, since it is cast unchecked.
    result->mbEqual = *static_cast<HandleBase*>(object) == *static_cast<HandleBase*>(result->mpOther);
    return eMetaOp_Succeed;
}

int ObjectName(void* object, MetaClassDescription* d, MetaMemberDescription* m, void* userData)
{
    return ToString(object, d, m, userData);
}

// An empty handle reports failure, as does one whose load failed.
int LoadDependentResources(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return object && static_cast<HandleBase*>(object)->LoadDependentResources() ? eMetaOp_Succeed : eMetaOp_Fail;
}

// The caller must fill nodes[4] with its serialize operation before the call and pass at least
// five nodes. They are installed by address, which is why the callers keep them in static arrays.
// Index 3 is left alone, and nodes from 5 up are for the caller to install.
void InstallCommon(MetaClassDescription& d, MetaOperationDescription* nodes)
{
    nodes[0] = {eMetaOp_Equivalence, &Equivalence};
    nodes[1] = {eMetaOp_GetObjectName, &ObjectName};
    nodes[2] = {eMetaOp_LoadDependentResources, &LoadDependentResources};
    for (int i = 0; i < 3; ++i)
        d.InstallSpecializedMetaOperation(&nodes[i]);
    d.InstallSpecializedMetaOperation(&nodes[4]);
}

int ObjectState(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* state = static_cast<MetaObjectState*>(userData);
    if (object == nullptr || state == nullptr)
        return eMetaOp_Fail;
    const auto* handle = static_cast<const HandleBase*>(object);
    if (!handle->IsEmpty()) {
        const String& name = handle->GetObjectName();
        // The previous checksum seeds the next one, so the order in which handles are folded in
        // matters. Only the name counts, not the resource's contents.
        state->mChecksum = CRC32(state->mChecksum, name.CStr(), name.Length());
    }
    return eMetaOp_Succeed;
}

int ConvertFrom(void* object, MetaClassDescription* self, MetaMemberDescription* member, void* userData,
                MetaClassDescription* type)
{
    const auto* info = static_cast<const MetaConvertFromInfo*>(userData);
    if (object == nullptr || info == nullptr || info->mpFromObject == nullptr)
        return eMetaOp_Fail;
    MetaClassDescription* from = info->mpFromObjDescription;
    if (from != nullptr && from == GetMetaClassDescription<String>())
        return FromString(object, type, const_cast<void*>(info->mpFromObject));
    // The cast below relies on this flag: a type that carries it must derive from HandleBase, as
    // Handle and HandleLock do.
    if (from != nullptr && (from->mFlags & MetaFlag_Handle) != 0) {
        // A copy: the source may be this very handle, whose entry goes when it is reassigned.
        const String name = static_cast<const HandleBase*>(info->mpFromObject)->GetObjectName();
        static_cast<HandleBase*>(object)->SetObjectByName(name, type);
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFromDefault(object, self, member, userData);
}

int CreateAnimMixer(MetaClassDescription* handleType, void* userData)
{
    return Meta::MetaOperation_CreateAnimMixer(nullptr, handleType, nullptr, userData);
}

// Serialize moves only the reference of the handle it is given. Run directly on a locking handle,
// it would leave the old entry locked once too often, and the later unlock would take a lock from
// the new entry that was never added.
int SerializeLocked(void* object, MetaClassDescription* type, void* userData, AssignLocked assign)
{
    auto* stream = static_cast<MetaStream*>(userData);
    if (object == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    // The copy starts with the current entry, so writing finds the name to store, and reading an
    // empty name assigns the same entry back.
    HandleBase copy(*static_cast<HandleBase*>(object));
    const int result = Serialize(&copy, type, true, userData);
    if (result != eMetaOp_Fail && stream->GetMode() == MetaStream::eMode_Read)
        assign(object, copy);
    return result;
}

int FromStringLocked(void* object, MetaClassDescription* type, void* userData, AssignLocked assign)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    HandleBase copy;
    copy.SetObjectByName(*static_cast<const String*>(userData), type);
    assign(object, copy);
    return eMetaOp_Succeed;
}

int ConvertFromLocked(void* object, MetaClassDescription* lockType, MetaMemberDescription* member, void* userData,
                      MetaClassDescription* type, MetaClassDescription* handleType, AssignLocked assign)
{
    const auto* info = static_cast<const MetaConvertFromInfo*>(userData);
    if (object == nullptr || info == nullptr || info->mpFromObject == nullptr)
        return eMetaOp_Fail;
    MetaClassDescription* from = info->mpFromObjDescription;
    if (from != nullptr && from == GetMetaClassDescription<String>())
        return FromStringLocked(object, type, const_cast<void*>(info->mpFromObject), assign);
    // Both types refer to the same resource type, so the entry is taken over as it is, with no
    // lookup by name. Handles of other resource types go to the default conversion, unlike in
    // ConvertFrom.
    if (from != nullptr && (from == handleType || from == lockType)) {
        assign(object, *static_cast<const HandleBase*>(info->mpFromObject));
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFromDefault(object, lockType, member, userData);
}

} // namespace HandleMeta
