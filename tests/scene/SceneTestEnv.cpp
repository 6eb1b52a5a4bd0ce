#include "SceneTestEnv.h"

#include <cmath>

namespace scenetest {

ModuleCounts& Modules()
{
    static ModuleCounts sCounts;
    return sCounts;
}

TestModule::TestModule()
{
    ++Modules().mLive;
}

TestModule::~TestModule()
{
    --Modules().mLive;
    Modules().mDeletedTags.push_back(mTag);
}

void SceneTest::WriteModuleFiles(std::initializer_list<const char*> skip)
{
    struct Writer {
        ModuleDefaultsWriter AgentModuleSeams::*mpSeam;
        const char* mpFile;
    };
    static const Writer kWriters[] = {
        {&AgentModuleSeams::WriteSceneDefaults, "module_scene.prop"},
        {&AgentModuleSeams::WriteLightDefaults, "module_light.prop"},
        {&AgentModuleSeams::WriteCameraDefaults, "module_camera.prop"},
        {&AgentModuleSeams::WriteSelectableDefaults, "module_selectable.prop"},
        {&AgentModuleSeams::WriteRenderableDefaults, "module_renderable.prop"},
        {&AgentModuleSeams::WriteTextDefaults, "module_text.prop"},
        {&AgentModuleSeams::WriteRolloverDefaults, "module_rollover.prop"},
        {&AgentModuleSeams::WriteTriggerDefaults, "module_trigger.prop"},
        {&AgentModuleSeams::WriteDialogChoiceDefaults, "module_dialog_choice.prop"},
        {&AgentModuleSeams::WriteDlgChoicePresentationDefaults, "module_dlg_choice_presentation.prop"},
        {&AgentModuleSeams::WriteWalkAnimatorDefaults, "module_walk_animator.prop"},
        {&AgentModuleSeams::WritePathToDefaults, "module_path_to.prop"},
        {&AgentModuleSeams::WriteNavCamDefaults, "module_nav_cam.prop"},
        {&AgentModuleSeams::WriteFootStepsDefaults, "module_footsteps.prop"},
        {&AgentModuleSeams::WriteCursorDefaults, "module_cursor.prop"},
        {&AgentModuleSeams::WriteStyleDefaults, "module_style.prop"},
        {&AgentModuleSeams::WriteLipSyncDefaults, "module_lipsync.prop"},
        {&AgentModuleSeams::WriteMoviePlayerDefaults, "module_movieplayer.prop"},
        {&AgentModuleSeams::WriteAfterEffectDefaults, "module_after_effect.prop"},
    };
    AgentModuleSeams& seams = AgentModuleSeams::Get();
    for (const Writer& writer : kWriters) {
        bool skipped = false;
        for (const char* name : skip)
            skipped = skipped || std::string(name) == writer.mpFile;
        const char* file = writer.mpFile;
        seams.*writer.mpSeam = skipped ? ModuleDefaultsWriter() : ModuleDefaultsWriter([file] {
            return AgentModules::WriteModuleFile(file, nullptr);
        });
    }
    ASSERT_TRUE(AgentModules::WriteAllModuleDefaults());
    ASSERT_TRUE(AgentModules::WriteModuleFile("module_skeleton.prop", nullptr));
    AgentModules::InitModuleProps();
}

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float tolerance)
{
    // q and -q are the same rotation.
    const float sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, sign * b.x, tolerance);
    EXPECT_NEAR(a.y, sign * b.y, tolerance);
    EXPECT_NEAR(a.z, sign * b.z, tolerance);
    EXPECT_NEAR(a.w, sign * b.w, tolerance);
}

} // namespace scenetest
