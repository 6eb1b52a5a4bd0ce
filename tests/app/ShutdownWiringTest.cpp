// What a run holds is let go when the engine shuts down through the shipped wiring, so that a
// restart starts clean and nothing of the run outlives it (and what the start-up made is there
// to let go of).

#include "EngineFixture.h"

#include "app/window/GameWindow.h"
#include "app/input/InputMapper.h"
#include "shell/ScriptFrame.h"
#include "dialog/graph/DlgManager.h"
#include "language/scripted/LanguageDatabase.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffect.h"
#include "resources/ObjCacheMgr.h"
#include "resources/SaveGame.h"
#include "script/ScriptManager.h"
#include "scene/AgentModules.h"
#include "render/cursor/Cursor.h"
#include "scene/NodePool.h"
#include "sound/SoundSystem.h"

namespace {

// Each thing the run can hold is first put into a state unlike the one expected at the end, then a
// single shutdown runs and the same accessors are asked again. The ASSERTs before the shutdown
// matter: a holder that was empty from the start would pass the later checks without proving that
// anything was let go.
TEST_F(EngineFixture, AShutdownLetsGoOfWhatTheRunHeld)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_NE(NodePool::Get(), nullptr);
    ASSERT_NE(AgentModules::GetModuleProps(AgentModules::eCamera).GetHandleObjectInfo(), nullptr);
    // The mapper lives on the test's stack and outlives the engine, so the shutdown has to take it
    // off the lists without deleting it, and IsActive can still be asked afterwards.
    InputMapper mapper;
    mapper.Activate(true);
    ASSERT_TRUE(mapper.IsActive());
    ASSERT_TRUE(SaveGame::GetRuntimeProperties(String("shutdown_test.prop")).GetHandleObjectInfo() != nullptr);
    // The database goes into the object cache under the same name SetGameLangDB is given next, so
    // the test needs no file of that name.
    ObjCacheMgr::Get()->AddCachedObject<LanguageDatabase>(
        String("shutdown_test.langdb"),
        static_cast<LanguageDatabase*>(GetMetaClassDescription<LanguageDatabase>()->New()));
    LanguageDatabase::SetGameLangDB(String("shutdown_test.langdb"));
    SaveGame::SetPendingRestore(String("shutdown_test.save"));
    ASSERT_NE(GetGameLogicProps().GetHandleObjectInfo(), nullptr);
    ScriptFrame::QueueScript(String("shutdown_test.lua"));
    ASSERT_FALSE(ScriptManager::GetQueuedScript().Empty());
    ASSERT_NE(LanguageDatabase::GetGameLangDB().GetHandleObjectInfo(), nullptr);
    ASSERT_NE(RenderDevice::GetDevice(), nullptr);
    ASSERT_GT(ZarnEffect::GetInstanceCount(), 0);
    ASSERT_NE(GetAudioSystem(), nullptr);
    // Both cursor states are set to the opposite of what is expected later: shown must turn false
    // and enabled must turn true.
    Cursor::SetShown(true);
    GameWindow::SetCursorEnabled(false);

    GameEngine::Shutdown();
    EXPECT_EQ(RenderDevice::GetDevice(), nullptr) << "the render device";
    EXPECT_EQ(ZarnEffect::GetInstanceCount(), 0) << "the effects made on it";
    EXPECT_EQ(GetAudioSystem(), nullptr) << "the audio system";
    EXPECT_FALSE(Cursor::IsShown()) << "the cursor";
    EXPECT_TRUE(GameWindow::IsCursorEnabled()) << "the system cursor, given back";
    EXPECT_EQ(NodePool::Get(), nullptr) << "the node pool";
    EXPECT_EQ(AgentModules::GetModuleProps(AgentModules::eCamera).GetHandleObjectInfo(), nullptr)
        << "the modules' default properties";
    EXPECT_FALSE(mapper.IsActive()) << "the active input mappers";
    // Counts cannot be negative, so a sum of 0 means that both lists are empty, not just the one
    // the mapper was in.
    EXPECT_EQ(InputMapper::GetActiveList().GetCount() + InputMapper::GetPendingList().GetCount(), 0);
    // The set starts empty and is filled by the call below, so "shutdown_test.prop" would turn up
    // in it if the save still held those properties.
    Set<String> runtimeSets;
    SaveGame::CollectRuntimePropNames(runtimeSets);
    EXPECT_EQ(runtimeSets.size(), 0u) << "the run-time property sets of the save";
    EXPECT_TRUE(SaveGame::GetPendingRestore().Empty()) << "a restore asked for in the run";
    EXPECT_EQ(GetGameLogicProps().GetHandleObjectInfo(), nullptr) << "the game logic's run-time properties";
    EXPECT_TRUE(ScriptManager::GetQueuedScript().Empty()) << "a script queued in the run";
    EXPECT_EQ(LanguageDatabase::GetGameLangDB().GetHandleObjectInfo(), nullptr) << "the game's language database";
}

}  // namespace
