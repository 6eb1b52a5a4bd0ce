/*
 * Gives an agent its modules by walking a fixed list of rows, each naming a property set, a
 * condition and an attach function. InitModuleProps must have bound the shared array of set
 * handles first, since AttachModules tests the agent's parents against those handles and passes
 * them on. Rows for modules owned by higher rooms go through AgentModuleTable, which has to be
 * filled before agents are set up. CanAttach, NoRoomFor and AddToNode are the untyped steps behind
 * the header's AttachObject template.
 */
#include "scene/AgentModules.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaType.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModuleTable.h"
#include "scene/Camera.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"
#include "scene/Selectable.h"
#include "scene/Trigger.h"

namespace {

// Indexed by ModuleSet, so the order must follow the enum exactly; a missing last name would still
// compile and leave a null entry.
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
    // The flag test has to precede the cast below: a value that is no handle would be read as a
    // HandleBase.
    if (key == nullptr || key->GetValue() == nullptr || key->GetValueType() == nullptr ||
        !(key->GetValueType()->mFlags & MetaFlag_Handle))
        return false;
    const auto* handle = static_cast<const HandleBase*>(key->GetValue());
    const MetaClassDescription* resource = handle->GetObjectDescription();
    // The type is compared before the object is fetched, so a handle to another kind of resource
    // is refused without loading it; "SKL" passes like "skl".
    return resource != nullptr && resource->mpExt != nullptr && String(resource->mpExt).EqualsNoCase("skl") &&
           handle->GetHandleObjectPointer() != nullptr;
}

// One row of the module list: the set the agent must have, a further condition and the attach
// operation, in the order the rows run.
struct ModuleRow {
    int mSet;
    bool (*mpCondition)(Agent& agent, PropertySet& props);
    void (*mpAttach)(Agent& agent, const Handle<PropertySet>& moduleProps);
};

bool Always(Agent&, PropertySet&) { return true; }
bool NotReferenced(Agent& agent, PropertySet&) { return !agent.mbReferenced; }
bool SkeletonLoads(Agent&, PropertySet& props) { return SkeletonFileLoads(props); }
// An agent with module_nav_cam.prop but not module_camera.prop among its parents fails this and
// gets no NavCam module.
bool AlsoCamera(Agent&, PropertySet& props) { return HasModuleSet(props, AgentModules::eCamera); }

// A module owned by a room above: attached as its row of the table says.
template <AgentModuleDescription AgentModuleTable::*row>
void AttachAbove(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    // The row is read at the time of the call, so kModuleList can be built before the table is
    // filled; a row without an attach function does nothing.
    if (AgentModuleDescription::Attach attach = (AgentModuleTable::Get().*row).mpAttach)
        attach(agent, moduleProps);
}

// Row order is attach order and is independent of the enum's: mSet picks the handle, so a row
// needs no matching position in kModuleFiles.
const ModuleRow kModuleList[] = {
    {AgentModules::eScene, &NotReferenced, &SceneInstData::AttachModule},
    {AgentModules::eLight, &Always, &LightInstance::AttachModule},
    {AgentModules::eCamera, &Always, &Camera::AttachModule},
    {AgentModules::eSelectable, &Always, &Selectable::AttachModule},
    {AgentModules::eSkeleton, &SkeletonLoads, &AttachAbove<&AgentModuleTable::SkeletonInstance>},
    {AgentModules::eRenderable, &Always, &AttachAbove<&AgentModuleTable::Renderable>},
    {AgentModules::ePathTo, &Always, &AttachAbove<&AgentModuleTable::PathTo>},
    {AgentModules::eNavCam, &AlsoCamera, &AttachAbove<&AgentModuleTable::NavCam>},
    {AgentModules::eText, &Always, &AttachAbove<&AgentModuleTable::Text>},  // itself skips a node that already owns one
    {AgentModules::eRollover, &Always, &AttachAbove<&AgentModuleTable::Rollover>},
    {AgentModules::eTrigger, &Always, &Trigger::AttachModule},
    {AgentModules::eDialog, &Always, nullptr},  // keys only, no module object
    {AgentModules::eFootSteps, &Always, &AttachAbove<&AgentModuleTable::FootSteps>},
    {AgentModules::eWalkAnimator, &Always, &AttachAbove<&AgentModuleTable::WalkAnimator>},
    {AgentModules::eStyle, &Always, &AttachAbove<&AgentModuleTable::Style>},
    {AgentModules::eLipSync, &Always, &AttachAbove<&AgentModuleTable::LipSync>},
    {AgentModules::eMoviePlayer, &Always, &AttachAbove<&AgentModuleTable::MoviePlayer>},
    {AgentModules::eAfterEffect, &Always, &AttachAbove<&AgentModuleTable::AfterEffect>},
};

} // namespace

const char* AgentModules::GetModuleFileName(int set)
{
    // With nineteen sets, 0 to 18 give a name, while -1 and 19 give null.
    return set >= 0 && set < eModuleSetCount ? kModuleFiles[set] : nullptr;
}

const Handle<PropertySet>& AgentModules::GetModuleProps(int set)
{
    // Static, because the function returns a reference; an index out of range gets this empty
    // handle.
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

bool AgentModules::CanAttach(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    PropertySet* props = agent.GetRuntimeProps();
    // AttachModules does not look at the node, so an agent without one is refused here, before
    // AttachObject makes anything.
    return props != nullptr && agent.mpNode && props->HasParent(moduleProps, true);
}

void AgentModules::NoRoomFor(const Agent& agent, const MetaClassDescription* type)
{
    ConsoleLine(0, nullptr) << "AgentModules::AttachObject: no room for the " << type->mpTypeInfoName << " of \""
                            << agent.mName << "\"";
}

void AgentModules::AddToNode(Agent& agent, void* object, MetaClassDescription* type)
{
    agent.mpNode->AddObjData(object, type, Symbol());
}

void AgentModules::AttachModules(Agent& agent)
{
    for (const ModuleRow& row : kModuleList) {
        // Resolved for every row: a module attached before may have changed what the set holds.
        PropertySet* props = agent.GetRuntimeProps();
        // Modules attached by earlier rows stay on the agent.
        if (props == nullptr)
            return;
        // The tests run from left to right: a null attach ends the dialog row at once, and the
        // condition runs only for an agent that has the set, so SkeletonLoads never looks up a
        // skeleton file for other agents.
        if (row.mpAttach == nullptr || !HasModuleSet(*props, row.mSet) || !row.mpCondition(agent, *props))
            continue;
        row.mpAttach(agent, sModuleProps[row.mSet]);
    }
}
