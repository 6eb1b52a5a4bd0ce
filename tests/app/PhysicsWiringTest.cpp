// What start-up and shutdown do for the agents' flights: a flight that ends lets go of its state
// in the frame it ends, and neither a flight nor a done callback of one run is carried into the
// next.
#include "app/host/EngineRestart.h"
#include "app/FrameClock.h"
#include "EngineFramesFixture.h"

#include "navigation/Physics.h"
#include "scene/Agent.h"
#include "script/ScriptManager.h"

namespace {

class PhysicsWiringTest : public EngineFramesFixture {
protected:
    void SetUp() override
    {
        EngineFramesFixture::SetUp();
        if (IsSkipped())
            return;
        WriteScene("yard.scene");
        Open("yard.scene");
        ClassSet("crate.prop", {});
        Run("AgentCreate('Crate', 'crate.prop', Vector(0, 0, 0))");
    }
    static Physics::State* FlightOf(const char* name)
    {
        Ptr<Agent> agent = Agent::FindAgent(name);
        return agent ? Physics::GetState(*agent) : nullptr;
    }
};

TEST_F(PhysicsWiringTest, AMovementThatEndsLetsGoOfItsState)
{
    Run("PhysicsMoveAgentToByTime('Crate', Vector(0, 0, 2), 0.1, true, false)");
    ASSERT_NE(FlightOf("Crate"), nullptr);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Frame(50));
    EXPECT_EQ(Run("local p = AgentGetWorldPos('Crate') return p.z"), "2");
    EXPECT_EQ(FlightOf("Crate"), nullptr);
    EXPECT_EQ(gPhysicsMovingAgents.GetSize(), 0);
}

// A done callback names a script function: the next run's function of that name is not the
// one the first run asked for.
TEST_F(PhysicsWiringTest, AMovementUnderWayWhenTheRunEndsIsNotCarriedIntoTheNext)
{
    Run("PhysicsSetDoneMovingCallback('OnDone') "
        "PhysicsMoveAgentToByTime('Crate', Vector(0, 0, 2), 10, true, false)");
    ASSERT_TRUE(Frame(50));
    EngineRestart::RequestRestart();
    GameEngine::Shutdown();
    EXPECT_EQ(gPhysicsMovingAgents.GetSize(), 0);
    EXPECT_EQ(gPhysicsDoneCallbacks.GetHead(), nullptr);
    EXPECT_EQ(gPhysicsManager, nullptr);

    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(ScriptManager::CreateState());
    GameEngine::GetGameWindow()->Show(true);
    FrameClock::InitFrameClock();
    Open("yard.scene");
    ClassSet("crate.prop", {});
    Run("function OnDone(name) print('done: ' .. tostring(name)) end "
        "AgentCreate('Crate', 'crate.prop', Vector(0, 0, 0)) "
        "PhysicsMoveAgentToByTime('Crate', Vector(0, 0, 2), 0.1, true, false)");
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Frame(50));
    EXPECT_EQ(Run("local p = AgentGetWorldPos('Crate') return p.z"), "2");
    EXPECT_FALSE(console.Contains("done:"));
}

}  // namespace
