// The engine booted as the game boots it (EngineServices::Install, then start-up) leaves no joint
// of any table empty: the wiring fills every call a lower room makes into a higher one.
#include "app/EngineFixture.h"

#include "foundation/JointTables.h"

#include <string>
#include <vector>

class JointWiringTest : public EngineFixture {};

TEST_F(JointWiringTest, StartUpLeavesNoJointEmpty)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    const std::vector<std::string> empty = JointTables::GetEmptyJoints();
    EXPECT_TRUE(empty.empty()) << "left empty by the wiring: " << ::testing::PrintToString(empty);
}
