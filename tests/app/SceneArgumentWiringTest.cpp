// A script names a scene to the script functions by its name, by the scene's own script object,
// by its cache entry or by one of its agents; all reach the same open scene, and a name no scene
// has or nil reaches none.
#include "SteppedFrames.h"

#include <string>

namespace {

class SceneArgumentWiringTest : public SteppedScriptFixture {};

TEST_F(SceneArgumentWiringTest, AScriptNamesASceneByNameByObjectOrByOneOfItsAgents)
{
    Run("Create('gull.prop') SceneCreate('harbour.scene', 'gull.prop') SceneOpen('harbour.scene', '')");
    SteppedFrames::Run(2, 50);
    Run("AgentCreate('Gull', 'gull.prop', Vector(0, 0, 0), Vector(0, 0, 0), 'harbour.scene')");
    struct Case {
        const char* mArgument;
        const char* mActive;
    };
    const Case cases[] = {
        {"'harbour.scene'", "true"},
        {"SceneGetBottomScene()", "true"},
        {"Load('harbour.scene')", "true"},
        {"AgentFind('Gull')", "true"},
        {"'nowhere.scene'", "false"},
        {"nil", "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(std::string("SceneIsActive(") + c.mArgument + ")"), c.mActive) << c.mArgument;
    // A scene the script hides through its agent is the one its name finds.
    Run("SceneHide(AgentFind('Gull'), true)");
    EXPECT_EQ(Run("SceneIsHidden('harbour.scene')"), "true");
}

} // namespace
