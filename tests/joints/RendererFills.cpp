// For a program that holds the renderer but runs no wiring (a test program of a room from the
// scene up, a fuzz harness, a benchmark): cameras read the screen through the renderer, agents get
// the modules the renderer owns and their animations reach their meshes, values mix through the
// animation room's mixers, as in the game, for the whole run, since render objects go at any
// time, the end of the run included. A program that runs the wiring (JointWiring::Fill) replaces these with the same
// functions.

#include "ScopedJoints.h"
#include "animation/AnimationJoints.h"
#include "animation/AnimationMixer.h"
#include "meta/MetaJoints.h"
#include "resources/ResourcesJoints.h"
#include "render/textures/TextureConvertQueue.h"
#include "render/aftereffects/AfterEffect.h"
#include "render/cursor/Cursor.h"
#include "render/cursor/Rollover.h"
#include "render/device/RenderDevice.h"
#include "render/objects/RenderObject_Mesh.h"
#include "render/text/RenderObject_Text.h"
#include "scene/AgentModuleTable.h"
#include "scene/SceneJoints.h"
#include "scene/SceneScriptArguments.h"
#include "script/ScriptJoints.h"

namespace {

struct RendererFills {
    RendererFills()
    {
        // Kept for the whole run (held through a static, so that the leak checker sees it kept).
        static ScopedJoints<SceneJoints>* const kept = new ScopedJoints<SceneJoints>();
        SceneJoints& joints = **kept;
        joints.GetCameraScreen = &RenderDevice::GetCameraScreen;

        static ScopedJoints<AgentModuleTable>* const keptModules = new ScopedJoints<AgentModuleTable>();
        AgentModuleTable& modules = **keptModules;
        modules.Renderable = AgentModuleDescription::Module(&RenderObject_Mesh::SetupAgent, &RenderObject_Mesh::WriteModuleProperties);
        modules.Text = AgentModuleDescription::Module(&RenderObject_Text::AttachModule, &RenderObject_Text::WriteModuleDefaults);
        modules.Rollover = AgentModuleDescription::Module(&Rollover::AttachModule, &Rollover::WriteModuleDefaults);
        modules.Cursor = AgentModuleDescription::KeysOnly(&CursorModule::WriteModuleDefaults);
        modules.AfterEffect = AgentModuleDescription::Module(&AfterEffect::AttachToAgent, &AfterEffect::WriteDefaultProperties);

        static ScopedJoints<AnimationJoints>* const keptAnimation = new ScopedJoints<AnimationJoints>();
        AnimationJoints& animation = **keptAnimation;
        animation.HasMesh = &RenderObject_Mesh::AgentHasMesh;
        animation.AddMeshValue = &RenderObject_Mesh::AddAgentAnimatedValue;
        animation.UpdateMeshValues = &RenderObject_Mesh::UpdateAgentAnimatedValues;
        animation.RemoveMeshController = &RenderObject_Mesh::RemoveAgentController;

        // Scripts name scenes as in the game: every program that holds the renderer holds the
        // scenes below it (ScriptJointsAlone.h keeps this fill).
        static ScopedJoints<ScriptJoints>* const keptScript = new ScopedJoints<ScriptJoints>();
        (**keptScript).ToScene = &LuaGetScene;

        // Values mix as in the game (MetaStandIns.cpp leaves this alone, whichever runs first).
        static ScopedJoints<MetaJoints>* const keptMeta = new ScopedJoints<MetaJoints>();
        (**keptMeta).MakeAnimMixer = &MakeAnimMixer;

        // Textures converted beside the frame are finished before a lookup of their name
        // (ResourcesStandIns.cpp leaves this alone, whichever runs first).
        static ScopedJoints<ResourcesJoints>* const keptResources = new ScopedJoints<ResourcesJoints>();
        (**keptResources).FinishPendingWrite = &TextureConvertQueue::FinishForLookup;
    }
};

const RendererFills sFills;

} // namespace
