/*
 * Keeps the shared tally that TestModule's constructor and destructor report to, writes the module
 * property files a scene test starts from, and compares vectors and rotations within a tolerance.
 */
#include "SceneTestEnv.h"

#include "scene/DialogModule.h"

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
    // The tag is read at deletion, so a test may set mTag at any time after making the object.
    Modules().mDeletedTags.push_back(mTag);
}

// ASSERT_TRUE leaves only this function, not the test that called it; a failed write therefore
// ends here with the sets not yet bound.
void SceneTest::WriteModuleFiles(std::initializer_list<const char*> skip)
{
    static const char* const kFiles[] = {
        "module_null.prop",         "module_scene.prop",         "module_light.prop",
        "module_camera.prop",       "module_selectable.prop",    "module_renderable.prop",
        "module_text.prop",         "module_rollover.prop",      "module_trigger.prop",
        "module_dialog_choice.prop", "module_dlg_choice_presentation.prop",
        "module_walk_animator.prop", "module_path_to.prop",      "module_nav_cam.prop",
        "module_footsteps.prop",    "module_cursor.prop",        "module_style.prop",
        "module_lipsync.prop",      "module_movieplayer.prop",   "module_after_effect.prop",
        "module_skeleton.prop",
    };
    for (const char* file : kFiles) {
        bool skipped = false;
        for (const char* name : skip)
            skipped = skipped || std::string(name) == file;
        if (!skipped) {
            ASSERT_TRUE(AgentModules::WriteModuleFile(file, nullptr)) << file;
        }
    }
    // The dialog module's keys are the scene room's own.
    ASSERT_TRUE(DialogModule::WriteModuleDefaults());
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
    // For unit a and b = -a the dot product is -1, so sign is -1 and each difference comes to a.x
    // - (-1)(-a.x) = 0.
    EXPECT_NEAR(a.x, sign * b.x, tolerance);
    EXPECT_NEAR(a.y, sign * b.y, tolerance);
    EXPECT_NEAR(a.z, sign * b.z, tolerance);
    EXPECT_NEAR(a.w, sign * b.w, tolerance);
}

} // namespace scenetest
