// The Scene type description: a resource of extension "scene" that learns its own cache entry;
// and the descriptions of the containers and locking handles that scenes keep.
#include "scene/Scene.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaOperation.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"

#include <new>

namespace {

int SetHandleObjectInfo(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr)
        return eMetaOp_Fail;
    static_cast<Scene*>(object)->mpCacheEntry = static_cast<HandleObjectInfo*>(userData);
    return eMetaOp_Succeed;
}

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
void ConstructScene(void* memory)
{
    new (memory) Scene();
}
void DestroyScene(void* object)
{
    static_cast<Scene*>(object)->~Scene();
}

void RegisterSceneTypes()
{
    GetMetaClassDescription<Scene>();
    GetMetaClassDescription<Handle<Scene>>();
}

// The scenes a scene references, each holding a lock on its scene.
void RegisterSceneArrays()
{
    GetMetaClassDescription<DCArray<HandleLock<Scene>>>();
    GetMetaClassDescription<HandleLock<Scene>>();
}

MetaTypeRegistration sSceneArrays(MetaTypeGroup::Arrays, &RegisterSceneArrays);
MetaTypeRegistration sSceneTypes(MetaTypeGroup::Resources, &RegisterSceneTypes);

// Code that reaches the name map through its container interface learns its element type from
// the first use on, whether or not the start-up registration has run.
const bool sAgentInfoPointerHook = [] {
    MetaDescriptionHook<Scene::AgentInfo*>::sGetter = &GetMetaClassDescription<Scene::AgentInfo*>;
    return true;
}();

} // namespace

const MetaClassOperations* MetaType<Scene>::GetObjectOperations()
{
    // Scenes are never copied member by member here.
    static constexpr MetaClassOperations sOperations{&NewScene, &DeleteScene, &ConstructScene, nullptr, &DestroyScene,
                                                     nullptr};
    return &sOperations;
}

void MetaType<Scene>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "scene";
    static MetaOperationDescription sOps[] = {
        {eMetaOp_SetHandleObjectInfo, &SetHandleObjectInfo, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
}
