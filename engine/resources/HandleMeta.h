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

// Operation 6 of Handle<T> (type: T's description): from a String, the resource of that name;
// from any handle type, the source's name with type T, so an animation's handle becomes the
// chore's of the same name. An empty text or handle gives the placeholder entry, as reading an
// empty name does. Anything else takes the default conversion.
int ConvertFrom(void* object, MetaClassDescription* self, MetaMemberDescription* member, void* userData,
                MetaClassDescription* type);
// Operation 7 of Handle<T>: a new mixer of the handle type from the engine heap, stored through
// userData (null when there is none or no memory); succeeds either way.
int CreateAnimMixer(MetaClassDescription* handleType, void* userData);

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
    static int Serialize(void* o, MetaClassDescription*, MetaMemberDescription*, void* u)
    {
        return HandleMeta::Serialize(o, GetMetaClassDescription<T>(), true, u);
    }
    static int FromString(void* o, MetaClassDescription*, MetaMemberDescription*, void* u)
    {
        return HandleMeta::FromString(o, GetMetaClassDescription<T>(), u);
    }
    static int ConvertFrom(void* o, MetaClassDescription* self, MetaMemberDescription* m, void* u)
    {
        return HandleMeta::ConvertFrom(o, self, m, u, GetMetaClassDescription<T>());
    }
    // Named by this handle type, whatever description the caller passes along.
    static int CreateAnimMixer(void*, MetaClassDescription*, MetaMemberDescription*, void* u)
    {
        return HandleMeta::CreateAnimMixer(GetMetaClassDescription<Handle<T>>(), u);
    }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaOperationDescription sNodes[] = {
            {eMetaOp_Serialize, &Serialize, nullptr},
            {eMetaOp_ObjectState, &HandleMeta::ObjectState, nullptr},
            {eMetaOp_ToString, &HandleMeta::ToString, nullptr},
            {eMetaOp_FromString, &FromString, nullptr},
            {eMetaOp_Equivalence, &HandleMeta::Equivalence, nullptr},
            {eMetaOp_ConvertFrom, &ConvertFrom, nullptr},
            {eMetaOp_LoadDependentResources, &HandleMeta::LoadDependentResources, nullptr},
            {eMetaOp_CreateAnimMixer, &CreateAnimMixer, nullptr},
            {eMetaOp_GetObjectName, &HandleMeta::ObjectName, nullptr},
        };
        for (MetaOperationDescription& node : sNodes)
            d.InstallSpecializedMetaOperation(&node);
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
