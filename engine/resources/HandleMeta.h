#pragma once
// Type descriptions of handles. A handle is stored as its resource's name (a 4-byte length and
// the bytes); reading a name points the handle at that name's cache entry. HandleBase writes the
// name only for an entry the cache holds; Handle<T> always writes it and reads it with T's type.

#include "meta/MetaType.h"
#include "resources/HandleBase.h"

namespace HandleMeta {

// The shared bodies of the handle operations; type is T's description for a typed handle, null
// for HandleBase (the type then comes from the name's extension).
int Serialize(void* object, MetaClassDescription* type, bool typed, void* userData);
int ToString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);
int FromString(void* object, MetaClassDescription* type, void* userData);
int Equivalence(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);
int ObjectName(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);
int LoadDependentResources(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);
void InstallCommon(MetaClassDescription& description, MetaOperationDescription* nodes);

// Operation 15: the entry's name folded into the running checksum; an empty handle adds nothing.
int ObjectState(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);

// A locking handle reads into a copy and then takes the copy's entry through assign, so the lock
// moves with the handle.
using AssignLocked = void (*)(void* lock, const HandleBase& value);
int SerializeLocked(void* object, MetaClassDescription* type, void* userData, AssignLocked assign);
int FromStringLocked(void* object, MetaClassDescription* type, void* userData, AssignLocked assign);
// Operation 6 of a locking handle: from a String by name, or from a handle of the same resource
// type (handleType or lockType) by its entry; anything else by the default conversion.
int ConvertFromLocked(void* object, MetaClassDescription* lockType, MetaMemberDescription* member, void* userData,
                      MetaClassDescription* type, MetaClassDescription* handleType, AssignLocked assign);

// Which resource type a typed handle's description refers to. Each typed handle type links one
// static record when its description is built.
struct ResourceTypeRecord {
    MetaClassDescription* mpHandleType = nullptr;
    MetaClassDescriptionGetter mpResourceType = nullptr;
    ResourceTypeRecord* mpNext = nullptr;
};
void LinkResourceType(ResourceTypeRecord& record, MetaClassDescription& handleType, MetaClassDescriptionGetter resourceType);
// PropertySet for Handle<PropertySet> or HandleLock<PropertySet>; null for any other type.
MetaClassDescription* GetResourceType(const MetaClassDescription* handleType);

// What the equivalence operation fills in.
struct EquivalenceResult {
    bool mbEqual = false;
    void* mpOther = nullptr;
};

} // namespace HandleMeta

template <>
struct MetaType<HandleBase> {
    static const char* TypeInfoName() { return "class HandleBase"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaOperationDescription sNodes[5];
        sNodes[4] = {eMetaOp_Serialize, [](void* o, MetaClassDescription*, MetaMemberDescription*, void* u) {
                         return HandleMeta::Serialize(o, nullptr, false, u);
                     }};
        HandleMeta::InstallCommon(d, sNodes);
    }
};

template <class T>
struct MetaType<Handle<T>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_Handle | 0x4;
    static const char* TypeInfoName() { return Meta::TemplateTypeName("class Handle", {MetaType<T>::TypeInfoName()}); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaOperationDescription sNodes[7];
        sNodes[4] = {eMetaOp_Serialize, [](void* o, MetaClassDescription*, MetaMemberDescription*, void* u) {
                         return HandleMeta::Serialize(o, GetMetaClassDescription<T>(), true, u);
                     }};
        sNodes[5] = {eMetaOp_FromString, [](void* o, MetaClassDescription*, MetaMemberDescription*, void* u) {
                         return HandleMeta::FromString(o, GetMetaClassDescription<T>(), u);
                     }};
        sNodes[6] = {eMetaOp_ToString, &HandleMeta::ToString};
        d.InstallSpecializedMetaOperation(&sNodes[5]);
        d.InstallSpecializedMetaOperation(&sNodes[6]);
        HandleMeta::InstallCommon(d, sNodes);
        static HandleMeta::ResourceTypeRecord sResourceType;
        HandleMeta::LinkResourceType(sResourceType, d, &GetMetaClassDescription<T>);
    }
};

template <class T>
struct MetaType<HandleLock<T>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_Handle | 0x4;
    static const char* TypeInfoName() { return Meta::TemplateTypeName("class HandleLock", {MetaType<T>::TypeInfoName()}); }
    static void Assign(void* lock, const HandleBase& value) { *static_cast<HandleLock<T>*>(lock) = value; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaOperationDescription sNodes[9];
        sNodes[4] = {eMetaOp_Serialize, [](void* o, MetaClassDescription*, MetaMemberDescription*, void* u) {
                         return HandleMeta::SerializeLocked(o, GetMetaClassDescription<T>(), u, &Assign);
                     }};
        sNodes[5] = {eMetaOp_FromString, [](void* o, MetaClassDescription*, MetaMemberDescription*, void* u) {
                         return HandleMeta::FromStringLocked(o, GetMetaClassDescription<T>(), u, &Assign);
                     }};
        sNodes[6] = {eMetaOp_ToString, &HandleMeta::ToString};
        sNodes[7] = {eMetaOp_ConvertFrom, [](void* o, MetaClassDescription* self, MetaMemberDescription* m, void* u) {
                         return HandleMeta::ConvertFromLocked(o, self, m, u, GetMetaClassDescription<T>(),
                                                              GetMetaClassDescription<Handle<T>>(), &Assign);
                     }};
        sNodes[8] = {eMetaOp_ObjectState, &HandleMeta::ObjectState};
        for (int i = 5; i < 9; ++i)
            d.InstallSpecializedMetaOperation(&sNodes[i]);
        HandleMeta::InstallCommon(d, sNodes);
        static HandleMeta::ResourceTypeRecord sResourceType;
        HandleMeta::LinkResourceType(sResourceType, d, &GetMetaClassDescription<T>);
    }
};
