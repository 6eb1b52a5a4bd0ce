// The Scene type description: a resource of extension "scene" that learns its own cache entry;
// and the descriptions of the containers and locking handles that scenes keep.
#include "scene/Scene.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaDescriptionHooks.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperation.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"

#include <new>

namespace {

// Scene::Activate and Scene::Remove count their references and locks on the entry stored here. A
// null entry is accepted, and both then skip the counting.
int SetHandleObjectInfo(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr)
        return eMetaOp_Fail;
    static_cast<Scene*>(object)->mpCacheEntry = static_cast<HandleObjectInfo*>(userData);
    return eMetaOp_Succeed;
}

// Memory comes from the engine heap, so the scene must go back through DeleteScene and not through
// a plain delete. A failed allocation gives null and no constructor runs.
void* NewScene()
{
    void* memory = GetHeap().Alloc(uint32_t(sizeof(Scene)));
    return memory ? new (memory) Scene() : nullptr;
}
void DeleteScene(void* object)
{
    static_cast<Scene*>(object)->~Scene();
    GetHeap().Free(object);
}
// The caller supplies the memory, which must be large enough and aligned for a Scene, and keeps
// owning it.
void ConstructScene(void* memory)
{
    new (memory) Scene();
}
void CopyConstructScene(void* memory, const void* source)
{
    new (memory) Scene(*static_cast<const Scene*>(source));
}
// Runs the destructor only; the counterpart of ConstructScene and CopyConstructScene, whose memory
// belongs to the caller.
void DestroyScene(void* object)
{
    static_cast<Scene*>(object)->~Scene();
}

// The length is 1.0 whatever the scene holds. A caller that passes no place for the result still
// gets success.
int GetLength(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (userData != nullptr)
        *static_cast<float*>(userData) = 1.0f;
    return eMetaOp_Succeed;
}

int SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    static_cast<Scene*>(object)->SetName(*static_cast<const String*>(userData));
    return eMetaOp_Succeed;
}

// The result is for display and does not round-trip: a scene named "intro" reads as "Scene:
// intro", and passing that to SetObjectName would make the prefix part of the name.
int GetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    String name("Scene: ");
    name += static_cast<Scene*>(object)->GetName();
    *static_cast<String*>(userData) = name;
    return eMetaOp_Succeed;
}

void* NewAgentInfo()
{
    return new Scene::AgentInfo();
}
void DeleteAgentInfo(void* object)
{
    delete static_cast<Scene::AgentInfo*>(object);
}
// The global placement form is named outright, so an operator new declared in the class could not
// be picked instead.
void ConstructAgentInfo(void* memory)
{
    ::new (memory) Scene::AgentInfo();
}
void CopyConstructAgentInfo(void* memory, const void* source)
{
    ::new (memory) Scene::AgentInfo(*static_cast<const Scene::AgentInfo*>(source));
}
void DestroyAgentInfo(void* object)
{
    static_cast<Scene::AgentInfo*>(object)->~AgentInfo();
}

// Hands out the function's address without calling it, so a member can name its type before that
// type has been described.
template <class T>
MetaClassDescriptionGetter Getter()
{
    return &GetMetaClassDescription<T>;
}

// The returned descriptions are dropped; the calls are made for their effect alone.
void RegisterSceneTypes()
{
    GetMetaClassDescription<Scene::AgentInfo>();
    GetMetaClassDescription<Scene>();
    GetMetaClassDescription<Handle<Scene>>();
}

// The scenes a scene references, each holding a lock on its scene; the scene adds waiting for
// the scene frame.
void RegisterSceneArrays()
{
    GetMetaClassDescription<DCArray<HandleLock<Scene>>>();
    GetMetaClassDescription<HandleLock<Scene>>();
    GetMetaClassDescription<DCArray<Scene::AddSceneInfo>>();
    GetMetaClassDescription<Scene::AddSceneInfo>();
}

// The two registrations stand in different groups, the array types apart from the scene types.
// Both objects are built during static initialisation and only pass on a function.
MetaTypeRegistration sSceneArrays(MetaTypeGroup::Arrays, &RegisterSceneArrays);
MetaTypeRegistration sSceneTypes(MetaTypeGroup::Resources, &RegisterSceneTypes);

// Code that reaches the name map through its container interface learns its element type from
// the first use on, whether or not the start-up registration has run.
const bool sAgentInfoPointerHook = [] {
    HookMetaDescription<Scene::AgentInfo*>();
    // The value means nothing by itself; it gives the constant an initialiser, and that is what
    // makes the lambda run at start-up.
    return true;
}();

} // namespace

const MetaClassOperations* MetaType<Scene>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&NewScene, &DeleteScene, &ConstructScene, &CopyConstructScene,
                                                     &DestroyScene, nullptr};
    return &sOperations;
}

void MetaType<Scene>::InitMetaDescription(MetaClassDescription& d)
{
    // ResolveScene compares a requested name's extension with this one, ignoring case, and refuses
    // a different one before any cache entry is made. A name without an extension passes that
    // test.
    d.mpExt = "scene";
    // The agent list is written by Scene's own serialize operation, after these.
    static MetaMemberDescription sMembers[7];
    Meta::InitMember(sMembers[0], "mTimeScale", Meta::OffsetInStorage(&Scene::mTimeScale), MemberFlag_NotSerialized,
                     Getter<float>());
    // Run-time state that must stay out of the file: a scene loaded with this already true would
    // be turned away by Activate as active.
    Meta::InitMember(sMembers[1], "mbActive", Meta::OffsetInStorage(&Scene::mbActive), MemberFlag_NotSerialized,
                     Getter<bool>());
    Meta::InitMember(sMembers[2], "mbHidden", Meta::OffsetInStorage(&Scene::mbHidden), 0, Getter<bool>());
    Meta::InitMember(sMembers[3], "mName", Meta::OffsetInStorage(&Scene::mName), 0, Getter<String>());
    // The elements are locking handles, so a loaded list holds its scenes until it is cleared, as
    // ReleaseAllLoaded does.
    Meta::InitMember(sMembers[4], "mReferencedScenes", Meta::OffsetInStorage(&Scene::mReferencedScenes), 0,
                     Getter<DCArray<HandleLock<Scene>>>());
    Meta::InitMember(sMembers[5], "mbAfterEffectEnabled", Meta::OffsetInStorage(&Scene::mbAfterEffectEnabled), 0,
                     Getter<bool>());
    Meta::InitMember(sMembers[6], "mGlowClearColor", Meta::OffsetInStorage(&Scene::mGlowClearColor), 0, Getter<Color>());
    // Members are added in array order. The array is static because the description receives
    // pointers into it, and its size must grow with each member added above.
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
    // Static for the same reason as the members: each entry is installed by address.
    static MetaOperationDescription sOps[] = {
        {eMetaOp_SetHandleObjectInfo, &SetHandleObjectInfo, nullptr},
        {eMetaOp_Serialize, &Scene::MetaOperation_Serialize, nullptr},
        {eMetaOp_GetLength, &GetLength, nullptr},
        {eMetaOp_SetObjectName, &SetObjectName, nullptr},
        {eMetaOp_GetObjectName, &GetObjectName, nullptr},
        {2, &Meta::MetaOperation_Return1, nullptr},
        {17, &Meta::MetaOperation_Return1, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
}

const MetaClassOperations* MetaType<Scene::AgentInfo>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&NewAgentInfo, &DeleteAgentInfo, &ConstructAgentInfo,
                                                     &CopyConstructAgentInfo, &DestroyAgentInfo, nullptr};
    return &sOperations;
}

// Only the name and the scene properties are described. The agent pointer is left out, since
// activation creates the agents anew from these records.
void MetaType<Scene::AgentInfo>::InitMetaDescription(MetaClassDescription& d)
{
    using I = Scene::AgentInfo;
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mAgentName", Meta::OffsetIn(&I::mAgentName), 0, Getter<String>());
    Meta::InitMember(sMembers[1], "mAgentSceneProps", Meta::OffsetIn(&I::mAgentSceneProps), 0,
                     Getter<PropertySet>());
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
    // Serializing goes through AgentInfo's own operation, so a change to what is stored has to be
    // checked there as well as in the member list.
    static MetaOperationDescription sOps[] = {
        {eMetaOp_Serialize, &Scene::AgentInfo::MetaOperation_Serialize, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
}
