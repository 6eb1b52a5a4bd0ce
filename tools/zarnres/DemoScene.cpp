// The demo's scene: its scene agent, a camera and a crate, each placed from a demo class set
// whose parent is an agent module's set. The module sets are stand-ins here: the files name
// their parents, and the game finds the real ones.

#include "ResourceWriter.h"

#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Scene.h"

namespace {

Handle<PropertySet> CachedSet(ObjCacheMgr& cache, const char* name)
{
    auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    return Handle<PropertySet>(cache.AddCachedObject<PropertySet>(String(name), set));
}

bool WriteDemoScene(ResourceWriterContext& context)
{
    ObjCacheMgr cache;
    const Handle<PropertySet> sceneModule = CachedSet(cache, "module_scene.prop");
    const Handle<PropertySet> cameraModule = CachedSet(cache, "module_camera.prop");
    const Handle<PropertySet> nullModule = CachedSet(cache, "module_null.prop");
    const Handle<PropertySet> cameraClass = CachedSet(cache, "demo_camera.prop");
    const Handle<PropertySet> crateClass = CachedSet(cache, "demo_crate.prop");
    cameraClass.GetObject()->AddParent(cameraModule, false);
    crateClass.GetObject()->AddParent(nullModule, false);
    bool written = context.Write("demo_camera.prop", *cameraClass.GetObject()) &&
                   context.Write("demo_crate.prop", *crateClass.GetObject());

    MetaClassDescription* sceneType = GetMetaClassDescription<Scene>();
    auto* scene = static_cast<Scene*>(sceneType->New());
    if (scene == nullptr)
        return false;
    const String name("demo.scene");
    scene->SetName(name);
    Scene::AgentInfo* sceneAgent = scene->AddAgent(name, sceneModule);
    Scene::AgentInfo* camera = scene->AddAgentInfo(String("Camera"), cameraClass, Vector3(0.0f, 1.5f, -5.0f),
                                                   Quaternion(0.0f, 0.0f, 0.0f, 1.0f), false);
    Scene::AgentInfo* crate = scene->AddAgentInfo(String("Crate"), crateClass, Vector3(0.5f, 0.0f, 2.0f),
                                                  Quaternion(0.0f, 0.0f, 0.0f, 1.0f), false);
    if (sceneAgent == nullptr || camera == nullptr || crate == nullptr) {
        sceneType->Delete(scene);
        return false;
    }
    // "layer:agent": the scene's base layer carries the scene's name.
    sceneAgent->mAgentSceneProps.SetKeyValue(Symbol("Active Camera"), String("demo.scene:Camera"));
    written = context.Write("demo.scene", *scene) && written;
    sceneType->Delete(scene);
    return written;
}

ResourceWriter sDemoScene("demo-scene", "the demo's scene and the class sets of its agents", &WriteDemoScene);

} // namespace
