// What start-up plugs into scenes: a scene's referenced scenes lend it their agents for as long as
// it is open, opening a scene resets the subtitles, a closing scene lets go of the controllers
// nobody holds, removing every scene ends the dialogs, and triggers see agents come and go.
#include "EngineFramesFixture.h"

#include "../dialog/DialogResourceFixtures.h"

#include "animation/PlaybackController.h"
#include "language/Subtitle.h"
#include "resources/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Selectable.h"
#include "scene/Trigger.h"

namespace {

class SceneWiringTest : public EngineFramesFixture {
protected:
    static int LockCount(const char* scene)
    {
        HandleObjectInfo* entry = Handle<Scene>(String(scene)).GetHandleObjectInfo();
        return entry != nullptr ? entry->GetLockCount() : -1;
    }
};

// "room.scene" references "hall.scene", whose Door has a colour of its own.
TEST_F(SceneWiringTest, AReferencedScenesAgentsJoinTheRoomWithTheirKeysWhileItIsOpen)
{
    {
        Scene hall;
        hall.SetName(String("hall.scene"));
        Scene::AgentInfo* door =
            hall.AddAgentInfo(String("Door"), Handle<PropertySet>(), Vector3(), Quaternion(), false);
        ASSERT_NE(door, nullptr);
        door->mAgentSceneProps.SetKeyValue(Symbol("Door Colour"), int32_t(7));
        WriteGameFile("hall.scene", hall);
        Scene room;
        room.SetName(String("room.scene"));
        room.AddAgentInfo(String("Chair"), Handle<PropertySet>(), Vector3(), Quaternion(), false);
        room.mReferencedScenes.AppendElement(HandleLock<Scene>(String("hall.scene")));
        WriteGameFile("room.scene", room);
    }
    Run("SceneOpen('room.scene')");
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Run("return SceneIsActive('room.scene'), AgentExists('Chair')"), "true,true");
    EXPECT_EQ(Run("return AgentExists('Door'), AgentGetProperty('Door', 'Door Colour')"), "true,7");
    // Locked by the room's reference, and while the room is open, by the room itself.
    EXPECT_EQ(LockCount("hall.scene"), 2);
    Run("SceneRemove('room.scene')");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Frame());
    EXPECT_EQ(Run("return SceneIsActive('room.scene'), AgentExists('Door')"), "false,false");
    EXPECT_EQ(Run("return PropertyGet(SceneGetAgentSceneProps('room.scene', 'Door'), 'Door Colour')"), "nil")
        << "the closed room's Door still inherits from the hall";
    EXPECT_EQ(LockCount("hall.scene"), 1);
}

// A sequence of subtitles left open when the game moves to another scene does not keep the next
// sequence from beginning.
TEST_F(SceneWiringTest, OpeningASceneClosesTheSubtitleSequenceLeftOpen)
{
    WriteScene("room.scene");
    WriteScene("hall.scene");
    Open("room.scene");
    Run("begun = 0 function Begun(id) begun = begun + 1 end SubtitleSetBeginSequenceCallback('Begun')");
    auto* line = static_cast<Subtitle*>(GetMetaClassDescription<Subtitle>()->New());
    line->mSequenceName = String("greeting");
    line->mFlags = Subtitle::eBeginsSequence | Subtitle::eEndsSequence;
    Subtitle::BeginSequence(line->mID);
    ASSERT_EQ(Run("return begun"), "1");

    Open("hall.scene");
    EXPECT_TRUE(console.Contains("Warning, subtitle sequence description is active at time of reset"));
    Subtitle::BeginSequence(line->mID);
    EXPECT_EQ(Run("return begun"), "2") << "the sequence left open kept the next from beginning";
    GetMetaClassDescription<Subtitle>()->Delete(line);
}

// A closing scene lets go at once of the controllers nobody holds any more.
TEST_F(SceneWiringTest, AClosingSceneFreesTheControllersNobodyHolds)
{
    WriteScene("room.scene");
    Open("room.scene");
    Ptr<Scene> room = Scene::FindOpenScene("room.scene");
    ASSERT_TRUE(room);
    const int before = PlaybackController::GetList().GetCount();
    new PlaybackController();  // listed, held by nobody
    ASSERT_EQ(PlaybackController::GetList().GetCount(), before + 1);
    room->Remove();
    EXPECT_EQ(PlaybackController::GetList().GetCount(), before);
}

// Removing every scene first ends the running dialogs.
TEST_F(SceneWiringTest, RemovingEverySceneEndsTheRunningDialogs)
{
    DialogResource harbour;
    dlgresfix::BuildHarbour(harbour);
    WriteGameFile("harbour.dlg", harbour);
    WriteScene("room.scene");
    Open("room.scene");
    ASSERT_EQ(Run("dialog = DialogRun('harbour.dlg', 'Harbour', 'start') return dialog > 0"), "true");
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Run("return DialogIsRunning(dialog)"), "true");

    Run("SceneRemoveAll()");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Run("return DialogIsRunning(dialog)"), "false");
}

// The trigger module: a selectable agent that stands in a trigger's zone enters it, and leaves it
// when destroyed (a later agent whose selectable took the same place in memory would otherwise
// never enter).
TEST_F(SceneWiringTest, AnAgentEntersATriggersZoneAndLeavesItWhenDestroyed)
{
    WriteScene("room.scene");
    Open("room.scene");
    ClassSet("zone.prop", {AgentModules::eTrigger});
    ClassSet("hero.prop", {AgentModules::eSelectable});
    Run("entered = 0 function HeroEnteredZone() entered = entered + 1 end");
    Run("AgentCreate('Zone', 'zone.prop', Vector(0, 0, 0)) AgentCreate('Hero', 'hero.prop', Vector(0, 0, 0))");
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Run("return entered"), "1");

    Ptr<Agent> zone = Agent::FindAgent("Zone");
    Ptr<Agent> hero = Agent::FindAgent("Hero");
    ASSERT_TRUE(zone && hero);
    Trigger* trigger = zone->mpNode->GetObject<Trigger>(Symbol(), false);
    Selectable* heroBox = hero->mpNode->GetObject<Selectable>(Symbol(), false);
    ASSERT_TRUE(trigger != nullptr && trigger->IsInside(heroBox));
    hero = nullptr;
    Run("AgentDestroy('Hero')");
    ASSERT_TRUE(Frame());
    EXPECT_FALSE(trigger->IsInside(heroBox));
}

}  // namespace
