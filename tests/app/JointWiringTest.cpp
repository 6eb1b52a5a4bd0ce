// The engine booted as the game boots it (EngineServices::Install, then start-up) leaves no joint
// of any table empty: the wiring fills every call a lower room makes into a higher one, and every
// row of the agent module table says what its module is. A row the fill leaves unfilled, or one
// whose functions are not those its kind needs, stops the start as an empty joint does.
#include "app/EngineFixture.h"

#include "foundation/JointTables.h"
#include "joints/ScopedJoints.h"
#include "scene/AgentModuleTable.h"

#include <string>
#include <vector>

class JointWiringTest : public EngineFixture {};

TEST_F(JointWiringTest, StartUpLeavesNoJointEmpty)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    const std::vector<std::string> empty = JointTables::GetEmptyJoints();
    EXPECT_TRUE(empty.empty()) << "left empty by the wiring: " << ::testing::PrintToString(empty);
}

namespace {

void AttachNothing(Agent&, const Handle<PropertySet>&) {}
bool WriteNothing() { return true; }

} // namespace

TEST_F(JointWiringTest, StartUpRefusesAModuleRowThatIsUnfilledOrNotWhatItSays)
{
    using Row = AgentModuleDescription;
    struct Case {
        const char* mName;
        Row AgentModuleTable::*mRow;
        Row (*mMake)();
    };
    const Case cases[] = {
        {"SkeletonInstance", &AgentModuleTable::SkeletonInstance, [] { return Row(); }},
        {"Cursor", &AgentModuleTable::Cursor, [] { return Row(); }},
        {"WalkAnimator", &AgentModuleTable::WalkAnimator, [] { return Row(); }},
        {"Renderable", &AgentModuleTable::Renderable, [] { return Row::Module(&AttachNothing, nullptr); }},
        {"Style", &AgentModuleTable::Style, [] { return Row::Module(nullptr, &WriteNothing); }},
        {"DialogChoice", &AgentModuleTable::DialogChoice, [] {
             Row row = Row::KeysOnly(&WriteNothing);
             row.mpAttach = &AttachNothing;
             return row;
         }},
        {"SkeletonInstance", &AgentModuleTable::SkeletonInstance,
         [] { return Row::SuppliedByGame(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        ScopedJoints<AgentModuleTable> modules;
        (*modules).*c.mRow = c.mMake();
        ConsoleCapture lines;
        EXPECT_FALSE(GameEngine::Initialize(nullptr));
        EXPECT_TRUE(lines.Contains(std::string("Start-up left the joint AgentModuleTable.") + c.mName + " empty"));
        EXPECT_EQ(JointTables::GetEmptyJoints(), std::vector<std::string>{std::string("AgentModuleTable.") + c.mName});
        GameEngine::Shutdown();
    }
}
