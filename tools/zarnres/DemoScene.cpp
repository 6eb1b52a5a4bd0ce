// The demo's scene: its scene agent (naming the demo's walk boxes), a navigation camera, the room
// with a lamp and a toon-shaded box, a crate the mouse can pick, a doorway that notices the crate
// and a television playing a movie, each placed from a demo class set whose parent is an agent
// module's set. The module sets are stand-ins here: the files name their parents, and the game
// finds the real ones.

#include "ResourceWriter.h"

#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "navigation/NavCam.h"
#include "navigation/WalkBoxes.h"
#include "render/mesh/D3DMesh.h"
#include "resources/HandleMeta.h"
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
    const Handle<PropertySet> movieModule = CachedSet(cache, "module_movieplayer.prop");
    const Handle<PropertySet> selectableModule = CachedSet(cache, "module_selectable.prop");
    const Handle<PropertySet> triggerModule = CachedSet(cache, "module_trigger.prop");
    const Handle<PropertySet> rolloverModule = CachedSet(cache, "module_rollover.prop");
    const Handle<PropertySet> renderableModule = CachedSet(cache, "module_renderable.prop");
    const Handle<PropertySet> afterEffectModule = CachedSet(cache, "module_after_effect.prop");
    const Handle<PropertySet> navCamModule = CachedSet(cache, "module_nav_cam.prop");
    const Handle<PropertySet> lightModule = CachedSet(cache, "module_light.prop");
    const Handle<PropertySet> cameraClass = CachedSet(cache, "demo_navcam.prop");
    const Handle<PropertySet> roomClass = CachedSet(cache, "demo_room.prop");
    const Handle<PropertySet> toonBoxClass = CachedSet(cache, "demo_toon_box.prop");
    const Handle<PropertySet> lampClass = CachedSet(cache, "demo_lamp.prop");
    const Handle<PropertySet> crateClass = CachedSet(cache, "demo_crate.prop");
    const Handle<PropertySet> tvClass = CachedSet(cache, "demo_tv.prop");
    const Handle<PropertySet> doorwayClass = CachedSet(cache, "demo_doorway.prop");
    cameraClass.GetObject()->AddParent(cameraModule, false);
    // A navigation camera that keeps still until the demo gives it a target and a mode.
    cameraClass.GetObject()->AddParent(navCamModule, false);
    NavCam::EnumMode still;
    still.mVal = NavCam::eNone;
    cameraClass.GetObject()->SetKeyValue(Symbol("NavCam - Mode"), still);
    roomClass.GetObject()->AddParent(renderableModule, false);
    roomClass.GetObject()->SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>(String("demo_room.d3dmesh")));
    toonBoxClass.GetObject()->AddParent(renderableModule, false);
    toonBoxClass.GetObject()->SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>(String("demo_toon_box.d3dmesh")));
    lampClass.GetObject()->AddParent(lightModule, false);
    lampClass.GetObject()->SetKeyValue(Symbol("Light Max Distance"), 20.0f);
    crateClass.GetObject()->AddParent(nullModule, false);
    crateClass.GetObject()->AddParent(selectableModule, false);
    crateClass.GetObject()->AddParent(rolloverModule, false);
    // The crate is drawn with the box mesh the demo-meshes writer makes.
    crateClass.GetObject()->AddParent(renderableModule, false);
    crateClass.GetObject()->SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>(String("demo_box.d3dmesh")));
    // Its selection box is the mesh's, which stands on the crate's origin.
    crateClass.GetObject()->SetKeyValue(Symbol("Extents Min"), Vector3(-0.5f, 0.0f, -0.5f));
    crateClass.GetObject()->SetKeyValue(Symbol("Extents Max"), Vector3(0.5f, 1.0f, 0.5f));
    crateClass.GetObject()->AddParent(afterEffectModule, false);
    doorwayClass.GetObject()->AddParent(triggerModule, false);
    tvClass.GetObject()->AddParent(movieModule, false);
    bool written = context.Write("demo_navcam.prop", *cameraClass.GetObject()) &&
                   context.Write("demo_room.prop", *roomClass.GetObject()) &&
                   context.Write("demo_toon_box.prop", *toonBoxClass.GetObject()) &&
                   context.Write("demo_lamp.prop", *lampClass.GetObject()) &&
                   context.Write("demo_crate.prop", *crateClass.GetObject()) &&
                   context.Write("demo_tv.prop", *tvClass.GetObject()) &&
                   context.Write("demo_doorway.prop", *doorwayClass.GetObject());

    MetaClassDescription* sceneType = GetMetaClassDescription<Scene>();
    auto* scene = static_cast<Scene*>(sceneType->New());
    if (scene == nullptr)
        return false;
    const String name("demo.scene");
    scene->SetName(name);
    Scene::AgentInfo* sceneAgent = scene->AddAgent(name, sceneModule);
    const auto place = [&](const char* agent, const Handle<PropertySet>& props, const Vector3& position,
                           const Quaternion& rotation) {
        return scene->AddAgentInfo(String(agent), props, position, rotation, false);
    };
    const Quaternion upright(0.0f, 0.0f, 0.0f, 1.0f);
    Scene::AgentInfo* camera = place("Camera", cameraClass, Vector3(0.0f, 1.5f, -5.0f), upright);
    Scene::AgentInfo* crate = place("Crate", crateClass, Vector3(0.5f, 0.0f, 2.0f), upright);
    Scene::AgentInfo* tv = place("TV", tvClass, Vector3(-1.0f, 0.5f, 2.0f), upright);
    // Off the crate's other paths: only the doorway script walks it through.
    Scene::AgentInfo* doorway = place("Doorway", doorwayClass, Vector3(3.0f, 0.0f, 0.0f), upright);
    // The room turned to open towards the camera, its back wall at z 8; a lamp above its front.
    Scene::AgentInfo* room = place("Room", roomClass, Vector3(0.0f, 0.0f, 4.0f), Quaternion(0.0f, 1.0f, 0.0f, 0.0f));
    Scene::AgentInfo* toonBox = place("Toon Box", toonBoxClass, Vector3(-1.5f, 0.5f, 4.0f),
                                      Quaternion(0.0f, 0.38268343f, 0.0f, 0.92387953f));
    Scene::AgentInfo* lamp = place("Lamp", lampClass, Vector3(0.0f, 3.0f, 1.0f), upright);
    if (sceneAgent == nullptr || camera == nullptr || crate == nullptr || tv == nullptr || doorway == nullptr ||
        room == nullptr || toonBox == nullptr || lamp == nullptr) {
        sceneType->Delete(scene);
        return false;
    }
    // "layer:agent": the scene's base layer carries the scene's name.
    sceneAgent->mAgentSceneProps.SetKeyValue(Symbol("Active Camera"), String("demo.scene:Camera"));
    // The scene is drawn through the after effects where the device can (glow, selection dimming).
    sceneAgent->mAgentSceneProps.SetKeyValue(Symbol("After Effects Enabled"), true);
    // Written by the demo-walk-boxes writer; the name is all the scene stores.
    sceneAgent->mAgentSceneProps.SetKeyValue(Symbol("Walk Boxes"), Handle<WalkBoxes>(String("demo.wbox")));
    // The television plays its clip once, from the moment the scene opens.
    tv->mAgentSceneProps.SetKeyValue(Symbol("Movie name"), String("demo_tv.nut"));
    tv->mAgentSceneProps.SetKeyValue(Symbol("Movie playing"), true);
    // What a game would show while the cursor rests on the crate.
    crate->mAgentSceneProps.SetKeyValue(Symbol("Rollover Text"), String("A wooden crate"));
    written = context.Write("demo.scene", *scene) && written;
    sceneType->Delete(scene);
    return written;
}

ResourceWriter sDemoScene("demo-scene", "the demo's scene and the class sets of its agents", &WriteDemoScene);

} // namespace
