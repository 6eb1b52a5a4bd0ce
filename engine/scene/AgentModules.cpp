#include "scene/AgentModules.h"
#include "scene/RenderObject_Mesh.h"

#include "meta/MetaType.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentSeams.h"
#include "scene/Camera.h"
#include "scene/LightInstance.h"
#include "scene/Rollover.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"
#include "scene/Trigger.h"

namespace {

const char* const kModuleFiles[AgentModules::eModuleSetCount] = {
    "module_scene.prop",     "module_light.prop",     "module_camera.prop",        "module_selectable.prop",
    "module_skeleton.prop",  "module_renderable.prop", "module_path_to.prop",      "module_nav_cam.prop",
    "module_text.prop",      "module_rollover.prop",  "module_trigger.prop",       "module_dialog.prop",
    "module_footsteps.prop", "module_walk_animator.prop", "module_style.prop",     "module_cursor.prop",
    "module_lipsync.prop",   "module_movieplayer.prop", "module_after_effect.prop",
};

// Never destroyed: a handle let go after the object cache is gone would reach a freed entry.
Handle<PropertySet>* const sModuleProps = new Handle<PropertySet>[AgentModules::eModuleSetCount];

const Symbol kSkeletonFile("Skeleton File");

// The agent has the set among its parents, and the set itself loads.
bool HasModuleSet(PropertySet& props, int set)
{
    const Handle<PropertySet>& module = sModuleProps[set];
    return module.GetObject() != nullptr && props.HasParent(module, true);
}

// "Skeleton File" holds a handle whose resource is a skeleton and loads.
bool SkeletonFileLoads(PropertySet& props)
{
    PropertySet::KeyInfo* key = props.GetKeyInfo(kSkeletonFile, false, true);
    if (key == nullptr || key->GetValue() == nullptr || key->GetValueType() == nullptr ||
        !(key->GetValueType()->mFlags & MetaFlag_Handle))
        return false;
    const auto* handle = static_cast<const HandleBase*>(key->GetValue());
    const MetaClassDescription* resource = handle->GetObjectDescription();
    return resource != nullptr && resource->mpExt != nullptr && String(resource->mpExt).EqualsNoCase("skl") &&
           handle->GetHandleObjectPointer() != nullptr;
}

// One row of the module list: the set the agent must have, a further condition and the attach
// operation, in the order the rows run.
struct ModuleRow {
    int mSet;
    // ZARN_NOT_A_SEAM(ModuleRow, "rows of the constant table of agent modules")
    bool (*mpCondition)(Agent& agent, PropertySet& props);
    ModuleAttach AgentModuleSeams::*mpAttach;
};

bool Always(Agent&, PropertySet&) { return true; }
bool NotReferenced(Agent& agent, PropertySet&) { return !agent.mbReferenced; }
bool SkeletonLoads(Agent&, PropertySet& props) { return SkeletonFileLoads(props); }
bool AlsoCamera(Agent&, PropertySet& props) { return HasModuleSet(props, AgentModules::eCamera); }

const ModuleRow kModuleList[] = {
    {AgentModules::eScene, &NotReferenced, &AgentModuleSeams::SceneInstData},
    {AgentModules::eLight, &Always, &AgentModuleSeams::LightInstance},
    {AgentModules::eCamera, &Always, &AgentModuleSeams::Camera},
    {AgentModules::eSelectable, &Always, &AgentModuleSeams::Selectable},
    {AgentModules::eSkeleton, &SkeletonLoads, &AgentModuleSeams::SkeletonInstance},
    {AgentModules::eRenderable, &Always, &AgentModuleSeams::RenderObject_Mesh},
    {AgentModules::ePathTo, &Always, &AgentModuleSeams::PathTo},
    {AgentModules::eNavCam, &AlsoCamera, &AgentModuleSeams::NavCam},
    {AgentModules::eText, &Always, &AgentModuleSeams::RenderObject_Text},
    {AgentModules::eRollover, &Always, &AgentModuleSeams::Rollover},
    {AgentModules::eTrigger, &Always, &AgentModuleSeams::Trigger},
    {AgentModules::eDialog, &Always, nullptr},  // keys only, no module object
    {AgentModules::eFootSteps, &Always, &AgentModuleSeams::FootSteps},
    {AgentModules::eWalkAnimator, &Always, &AgentModuleSeams::WalkAnimator},
    {AgentModules::eStyle, &Always, &AgentModuleSeams::Style},
    {AgentModules::eLipSync, &Always, &AgentModuleSeams::LipSync},
    {AgentModules::eMoviePlayer, &Always, &AgentModuleSeams::MoviePlayer},
    {AgentModules::eAfterEffect, &Always, &AgentModuleSeams::AfterEffect},
};

} // namespace

const char* AgentModules::GetModuleFileName(int set)
{
    return set >= 0 && set < eModuleSetCount ? kModuleFiles[set] : nullptr;
}

const Handle<PropertySet>& AgentModules::GetModuleProps(int set)
{
    static const Handle<PropertySet> sNone;
    return set >= 0 && set < eModuleSetCount ? sModuleProps[set] : sNone;
}

void AgentModules::InitModuleProps()
{
    for (int set = 0; set < eModuleSetCount; ++set)
        sModuleProps[set].SetObjectByName(String(kModuleFiles[set]), GetMetaClassDescription<PropertySet>());
}

void AgentModules::ReleaseModuleProps()
{
    for (int set = 0; set < eModuleSetCount; ++set)
        sModuleProps[set].Detach();
}

void AgentModules::InstallSceneModules()
{
    AgentModuleSeams& seams = AgentModuleSeams::Get();
    seams.SceneInstData = &SceneInstData::AttachModule;
    seams.Camera = &Camera::AttachModule;
    seams.WriteSceneDefaults = &Scene::WriteModuleDefaults;
    seams.WriteCameraDefaults = &Camera::WriteModuleDefaults;
    seams.WriteRenderableDefaults = &RenderObject_Mesh::WriteModuleProperties;
    seams.RenderObject_Mesh = &RenderObject_Mesh::SetupAgent;
    LightInstance::InstallModuleSeams();
    Trigger::InstallModuleSeams();
    Rollover::InstallModuleSeams();
}

void AgentModules::AttachModules(Agent& agent)
{
    for (const ModuleRow& row : kModuleList) {
        // Resolved for every row: a module attached before may have changed what the set holds.
        PropertySet* props = agent.GetRuntimeProps();
        if (props == nullptr)
            return;
        if (row.mpAttach == nullptr || !HasModuleSet(*props, row.mSet) || !row.mpCondition(agent, *props))
            continue;
        const ModuleAttach& attach = AgentModuleSeams::Get().*row.mpAttach;
        if (attach)
            attach(agent, sModuleProps[row.mSet]);
    }
}
