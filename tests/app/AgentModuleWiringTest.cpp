// What start-up plugs into the agent modules: each module's default writer puts its file, with
// the module's keys, where games keep them, and an agent whose class derives from a module's set
// gets that module at work.
#include "EngineScriptFixture.h"

#include "resources/PropertySet.h"
#include "scene/AgentModules.h"

namespace {

using AgentModuleWiringTest = EngineScriptFixture;

TEST_F(AgentModuleWiringTest, EachModulesDefaultsAreWrittenToItsFile)
{
    ASSERT_TRUE(AgentModules::WriteAllModuleDefaults());
    const struct {
        const char* file;
        bool keys;  // whether the module's set has keys of its own
    } files[] = {
        {"module_null.prop", false},
        {"module_scene.prop", true},         {"module_light.prop", true},
        {"module_camera.prop", true},        {"module_selectable.prop", true},
        {"module_renderable.prop", true},    {"module_text.prop", true},
        {"module_rollover.prop", true},      {"module_trigger.prop", true},
        {"module_dialog_choice.prop", false}, {"module_dialog.prop", true},
        {"module_dlg_choice_presentation.prop", true}, {"module_walk_animator.prop", true},
        {"module_path_to.prop", true},       {"module_nav_cam.prop", true},
        {"module_footsteps.prop", true},     {"module_cursor.prop", true},
        {"module_style.prop", true},         {"module_lipsync.prop", true},
        {"module_movieplayer.prop", true},   {"module_after_effect.prop", true},
    };
    for (const auto& f : files) {
        PropertySet* set = Handle<PropertySet>(String(f.file)).GetObject();
        ASSERT_NE(set, nullptr) << f.file << " was not written";
        Set<Symbol> keys;
        set->GetKeys(keys, false);
        EXPECT_EQ(!keys.empty(), f.keys) << f.file;
    }
}

}  // namespace
