// What start-up plugs into the chores' logic from the dialog rooms: a rule tests and changes the
// game's logic, an idle a style starts during a dialog ends with it, and the idle groups are the
// dialogs' own.
#include "EngineFramesFixture.h"

#include "../dialog/DialogResourceFixtures.h"
#include "../dialog/DlgGraphFixtures.h"
#include "CachedAnimations.h"
#include "ResourceHeaderWriters.h"

#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "dialog/graph/DlgFolder.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "render/aftereffects/AfterEffect.h"

namespace {

class ChoreLogicWiringTest : public EngineFramesFixture {
protected:
    void TearDown() override
    {
        SetStyleIdlePersistentBehavior(false);
        EngineFramesFixture::TearDown();
    }
};

// The harbour dialog is running when the actor's style idle changes.
TEST_F(ChoreLogicWiringTest, AStyleIdleStartedDuringADialogEndsWithIt)
{
    DialogResource harbour;
    dlgresfix::BuildHarbour(harbour);
    WriteGameFile("harbour.dlg", harbour);
    cachedanim::CachedAnimation("wave.anm");
    ClassSet("actor.prop", {AgentModules::eStyle})->SetKeyValue(Symbol("Style Idles On"), true);
    WriteScene("room.scene");
    Open("room.scene");
    Run("StyleIdleUsePersistentBehavior() AgentCreate('Actor', 'actor.prop', Vector(0, 0, 0)) "
        "AgentSetProperty('Actor', 'Style Guide', 'calm')");
    ASSERT_EQ(Run("harbour = DialogRun('harbour.dlg', 'Harbour', 'start') return harbour > 0"), "true");
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Run("return DialogIsRunning(harbour)"), "true");
    Run("AgentSetProperty('Actor', 'Style Idle', 'wave.anm')");
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Run("wave = ControllerFind('wave.anm') return wave ~= nil"), "true") << "the style idle never started";

    Run("DialogStop(harbour)");
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Frame(100));
    EXPECT_EQ(Run("return DialogIsRunning(harbour), ControllerIsPlaying(wave)"), "false,false");
}

// The door rule opens the door when the game's logic says it is not locked; the lamp rule lights
// the lamp once the door is open.
TEST_F(ChoreLogicWiringTest, ARuleSetTestsAndChangesTheGamesLogic)
{
    Rules house;
    resourcewriters::FillRules(house);
    WriteGameFile("house.rules", house);
    Run("local logic = GameLogicGet() for _, key in ipairs({'Door Locked', 'Door Open', 'Lamp On'}) do "
        "PropertyCreate(logic, key, 'bool', false) end");
    const char* state =
        "local logic = GameLogicGet() return PropertyGet(logic, 'Door Open'), PropertyGet(logic, 'Lamp On')";
    // The lamp's rule comes first and finds the door still shut.
    Run("RulesExecute('house.rules')");
    EXPECT_EQ(Run(state), "true,false");
    Run("RulesExecute('house.rules')");
    EXPECT_EQ(Run(state), "true,true");
}

// "rest.dlog" starts and goes on to an idle node that plays "rest.chore" into the run's idles.
TEST_F(ChoreLogicWiringTest, ADialogsIdleNodePlaysIntoTheRunsIdleGroup)
{
    auto* rest = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
    rest->SetLength(2.0f);
    ObjCacheMgr::Get()->AddCachedObject<Chore>(String("rest.chore"), rest);
    {
        Dlg dlg;
        dlgtest::NameGraph(dlg, 0x20);
        dlg.mName = String("rest.dlog");
        DlgFolder* folder = dlg.AddFolder(Symbol("Default"), dlgtest::FixtureID(0x21));
        DlgChild* head = folder->CreateChild(dlgtest::FixtureID(0x22), false);
        auto* start = new DlgNodeStart();
        start->mDlgObjID = dlgtest::FixtureID(0x30);
        start->mName = Symbol("begin");
        auto* idle = new DlgNodeIdle();
        idle->mDlgObjID = dlgtest::FixtureID(0x40);
        idle->mhIdle = Handle<Chore>(String("rest.chore"));
        dlgtest::LinkChain(*head, {start, idle});
        dlgtest::AppendAll(dlg, {start, idle});
        dlg.IndexFolderChildren(folder);
        WriteGameFile("rest.dlog", dlg);
    }
    ASSERT_EQ(Run("return DlgRun('rest.dlog') > 0"), "true");
    // The run ends in the frame it starts in, and its idles fade out with it from the next.
    ASSERT_TRUE(Frame());
    EXPECT_FALSE(console.Contains("unable to find idle group"));
    bool resting = false;
    for (PlaybackController* c = PlaybackController::GetList().GetHead(); c != nullptr;
         c = PlaybackController::List::Next(c)) {
        const ChoreInst* inst = c->GetObject<ChoreInst>(Symbol(), false);
        resting = resting || (inst != nullptr && inst->GetChore() == rest);
    }
    EXPECT_TRUE(resting) << "no idle plays the chore";
}

}  // namespace
