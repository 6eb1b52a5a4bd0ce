// What a run holds is let go when the engine shuts down through the shipped wiring, so that a
// restart starts clean and nothing of the run outlives it.

#include "EngineFixture.h"

#include "app/InputMapper.h"
#include "scene/AgentModules.h"
#include "scene/NodePool.h"

namespace {

TEST_F(EngineFixture, AShutdownLetsGoOfWhatTheRunHeld)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_NE(NodePool::Get(), nullptr);
    ASSERT_NE(AgentModules::GetModuleProps(AgentModules::eCamera).GetHandleObjectInfo(), nullptr);
    InputMapper mapper;
    mapper.Activate(true);
    ASSERT_TRUE(mapper.IsActive());

    GameEngine::Shutdown();
    EXPECT_EQ(NodePool::Get(), nullptr) << "the node pool";
    EXPECT_EQ(AgentModules::GetModuleProps(AgentModules::eCamera).GetHandleObjectInfo(), nullptr)
        << "the modules' default properties";
    EXPECT_FALSE(mapper.IsActive()) << "the active input mappers";
    EXPECT_EQ(InputMapper::GetActiveList().GetCount() + InputMapper::GetPendingList().GetCount(), 0);
}

}  // namespace
