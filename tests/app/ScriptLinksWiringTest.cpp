// What start-up links into the script layer from the rooms beside it, each shown by what a game
// script sees: a thread that waits for a controller wakes when it ends (and only then), an agent's
// table carries its properties, an input event for an agent reaches the agent's own function, a
// container a script holds stays the set's own, a keyed container names its entries, a set a
// script changed is stored as one that saves want, and the frame's post-update call.
#include "SteppedFrames.h"

#include "animation/PlaybackController.h"
#include "app/input/InputMapper.h"
#include "app/input/InputMapperMeta.h"
#include "chore/StyleGuideMapper.h"
#include "foundation/Map.h"
#include "meta/MetaStream.h"
#include "meta/MetaContainerTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "scene/Agent.h"
#include "script/ScriptObject.h"

#include <string>

namespace {

class ScriptLinksWiringTest : public SteppedScriptFixture {
protected:
    void SetUp() override
    {
        SteppedScriptFixture::SetUp();
        // As after the boot script ran: a save names the script that a restore starts again.
        ScriptManager::SetCurrentScriptName(String("_boot.lua"));
    }
    void TearDown() override
    {
        GameEngine::SetDoPostUpdateScriptCall(false);
        SteppedScriptFixture::TearDown();
    }
    // Frames of 50 ms for the time given.
    static void Frames(int milliseconds) { SteppedFrames::Run(milliseconds / 50, 50); }
    // A playing controller of that length that scripts find by name.
    static Ptr<PlaybackController> Clock(const char* name, float seconds)
    {
        Ptr<PlaybackController> controller = new PlaybackController();
        controller->SetName(Symbol(name));
        controller->SetLength(seconds);
        controller->Play();
        return controller;
    }
    template <class T>
    static T* Cached(const char* name)
    {
        auto* object = static_cast<T*>(GetMetaClassDescription<T>()->New());
        ObjCacheMgr::Get()->AddCachedObject<T>(String(name), object);
        return object;
    }
};

// The thread's wait is what keeps the controller: nothing else holds it once the wait began.
TEST_F(ScriptLinksWiringTest, AThreadWaitingForAControllerWakesWhenTheControllerEnds)
{
    Ptr<PlaybackController> clock = Clock("clock", 0.5f);
    Run("stage = 'start'\n"
        "ThreadStart(function()\n"
        "  local c = ControllerFind('clock')\n"
        "  stage = c == nil and 'no controller' or 'waiting'\n"
        "  ControllerWait(c)\n"
        "  stage = 'woken'\n"
        "end)");
    Frames(100);
    ASSERT_EQ(Run("stage"), "waiting");
    clock = nullptr;
    Run("collectgarbage()");
    Frames(300);
    EXPECT_EQ(Run("stage"), "waiting") << "woken before the controller ended";
    Frames(600);
    EXPECT_EQ(Run("stage"), "woken");
}

// A thread woken early from a wait sleeps again; the controller it waited for, ending later, does
// not wake it a second time.
TEST_F(ScriptLinksWiringTest, AThreadWokenFromAWaitIsNotWokenAgainByThatController)
{
    Ptr<PlaybackController> clock = Clock("clock", 0.5f);
    Run("stage = 'start'\n"
        "sleeper = ThreadStart(function()\n"
        "  ControllerWait(ControllerFind('clock'))\n"
        "  stage = 'woken early'\n"
        "  ThreadSleep(GetCurrentThread())\n"
        "  Yield()\n"
        "  stage = 'woken again'\n"
        "end)");
    Frames(100);
    Run("ThreadWake(sleeper)");
    Frames(100);
    ASSERT_EQ(Run("stage"), "woken early");
    Frames(1000);
    EXPECT_FALSE(clock->HasAny(PlaybackController::eActive)) << "the controller has ended";
    EXPECT_EQ(Run("stage"), "woken early");
    Run("ThreadWake(sleeper)");
    Frames(100);
    EXPECT_EQ(Run("stage"), "woken again");
}

TEST_F(ScriptLinksWiringTest, AnAgentsTableCarriesItsProperties)
{
    Ptr<Agent> keeper = Agent::Create(String("keeper"), nullptr);
    ASSERT_TRUE(keeper);
    PropertySet* props = Cached<PropertySet>("keeper runtime.prop");
    props->SetKeyValue(Symbol("Actor Name"), String("guide"));
    keeper->mhProps = Handle<PropertySet>(String("keeper runtime.prop"));
    EXPECT_EQ(Run("PropertyGet(AgentFind('keeper').mProps, 'Actor Name')"), "guide");
    EXPECT_EQ(Run("AgentFind('keeper').mProps['Actor Name']"), "guide");
    Agent::Destroy(keeper);
}

// InputMapperQueueEvent(code, type, agent): the mapping's "<AGENT>" names the agent's function.
TEST_F(ScriptLinksWiringTest, AnEventQueuedForAnAgentReachesTheAgentsFunction)
{
    Ptr<Agent> oldMan = Agent::Create(String("Old Man"), nullptr);
    ASSERT_TRUE(oldMan);
    auto* mapper = Cached<InputMapper>("use.imap");
    mapper->AddEvent(768, 1, String("OnUse_<AGENT>"), -1);
    Handle<InputMapper> held(String("use.imap"));
    mapper->Activate(true);
    Run("used = 'nothing'\n"
        "function OnUse_Old_Man(e) used = e.agentName end");
    Frames(50);
    Run("InputMapperQueueEvent(768, 1, 'Old Man')");
    Frames(50);
    EXPECT_EQ(Run("used"), "Old Man");
    mapper->Activate(false);
    Agent::Destroy(oldMan);
}

// A container taken by a script from a key equal to the parent's stays the set's own when a save
// drops the keys that only repeat their parents: what the script puts in it is in the set.
TEST_F(ScriptLinksWiringTest, AContainerAScriptHoldsStaysInItsSetThroughASave)
{
    PropertySet* module = Cached<PropertySet>("bag module.prop");
    module->SetKeyValue(Symbol("Inventory"), DCArray<String>());
    Handle<PropertySet> state = SaveGame::GetRuntimeProperties(String("bag.prop"));
    ASSERT_NE(state.GetObject(), nullptr);
    state->AddParent(Handle<PropertySet>(String("bag module.prop")), false);
    state->SetKeyValue(Symbol("Inventory"), DCArray<String>());
    state->SetKeyValue(Symbol("Chapter"), 2);

    Run("bag = PropertyGet(SaveLoadGetRuntimeProperties('bag.prop'), 'Inventory')");
    EXPECT_EQ(Run("SaveGame('slot')"), "slot.save");
    Frames(100);
    Run("ContainerInsertElement(bag, 'lamp')");
    DCArray<String> inventory;
    ASSERT_TRUE(state->GetKeyValue(Symbol("Inventory"), inventory, 0)) << "the set's own key is gone";
    ASSERT_EQ(inventory.GetSize(), 1);
    EXPECT_EQ(std::string(inventory[0].c_str()), "lamp");
}

// A container that goes while a script holds it leaves the script an empty value, never the
// freed one.
TEST_F(ScriptLinksWiringTest, AContainerThatGoesLeavesItsScriptValueEmpty)
{
    PropertySet* set = Cached<PropertySet>("bag.prop");
    DCArray<String> items;
    *items.AddDefaultElement() = String("lamp");
    set->SetKeyValue(Symbol("Inventory"), items);
    Run("bag = PropertyGet(Load('bag.prop'), 'Inventory')");
    ASSERT_EQ(Run("ContainerGetNumElements(bag)"), "1");
    const void* stored = set->GetKeyInfo(Symbol("Inventory"), false, false)->GetValue();
    set->RemoveKey(Symbol("Inventory"));
    PropertySet::ProcessAllModified();
    // No script record still points at the container's old place (the script would read freed
    // memory through it).
    int pointing = 0;
    for (ScriptObject::List* list : {&ScriptObject::GetObjectList(), &ScriptObject::GetReleasedList()}) {
        for (ScriptObject* object = list->GetHead(); object != nullptr; object = ScriptObject::List::Next(object))
            pointing += object->mpObject == stored ? 1 : 0;
    }
    ASSERT_EQ(pointing, 0);
    EXPECT_EQ(Run("ContainerGetNumElements(bag)"), "0");
}

TEST_F(ScriptLinksWiringTest, AKeyedContainerNamesItsEntriesByTheirKeys)
{
    PropertySet* set = Cached<PropertySet>("swaps.prop");
    Map<Handle<StyleGuide>, Handle<StyleGuide>> swaps;
    swaps[Handle<StyleGuide>(String("walk.style"))] = Handle<StyleGuide>(String("limp.style"));
    set->SetKeyValue(Symbol("Swaps"), swaps);
    EXPECT_EQ(Run("ContainerGetElementName(PropertyGet(Load('swaps.prop'), 'Swaps'), 0)"), "walk.style");
}

// The flag is stored with the set; scripts never mark the sets that never go into saves.
TEST_F(ScriptLinksWiringTest, ASetAScriptChangedIsStoredAsOneThatSavesWant)
{
    const String path = GameEngine::Get()->GetGameDataPath();
    for (const char* file : {"note.prop", "private.prop"}) {
        PropertySet set;
        set.SetKeyValue(Symbol("Seen"), false);
        MetaStream out;
        ASSERT_TRUE(out.Open(path + file, MetaStream::eMode_Write));
        ASSERT_NE(PropertySet::MetaOperation_Serialize(&set, GetMetaClassDescription<PropertySet>(), nullptr, &out),
                  eMetaOp_Fail);
        ASSERT_TRUE(out.Close());
    }
    Run("PropertyDontSaveInSaveGames(Load('private.prop'))");
    for (const char* file : {"note.prop", "private.prop"}) {
        Run(std::string("PropertySet(Load('") + file + "'), 'Seen', true)");
        EXPECT_EQ(Run(std::string("Save('") + file + "')"), "true") << file;
    }
    const std::pair<const char*, bool> stored[] = {{"note.prop", true}, {"private.prop", false}};
    for (const auto& [file, wanted] : stored) {
        PropertySet set;
        MetaStream in;
        ASSERT_TRUE(in.Open(path + file, MetaStream::eMode_Read)) << file;
        ASSERT_NE(PropertySet::MetaOperation_Serialize(&set, GetMetaClassDescription<PropertySet>(), nullptr, &in),
                  eMetaOp_Fail);
        bool seen = false;
        EXPECT_TRUE(set.GetKeyValue(Symbol("Seen"), seen) && seen) << file;
        EXPECT_EQ(set.mPropertyFlags.Test(PropertySet::eWantedInSaves), wanted) << file;
    }
}

// "EnginePostUpdate" runs once a frame, after the frame's updates, while the script asks for it.
TEST_F(ScriptLinksWiringTest, ThePostUpdateCallRunsTheScriptsFunctionEachFrame)
{
    Run("posts = 0\n"
        "function EnginePostUpdate() posts = posts + 1 end");
    Frames(100);
    EXPECT_EQ(Run("posts"), "0");
    Run("SetDoPostUpdateScriptCall(true)");
    Frames(100);
    EXPECT_EQ(Run("posts"), "2");
}

}  // namespace
