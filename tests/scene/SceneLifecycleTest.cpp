#include "SceneFixture.h"

#include "foundation/FunctionBase.h"
#include "scene/CameraLayer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace scenetest {
namespace {

// What the scene steps called in the rooms above, in order.
std::vector<std::string>& UpCalls()
{
    static std::vector<std::string> sCalls;
    return sCalls;
}

// An agent's on-destroy callback that removes every scene.
class RemoveEveryScene : public FunctionBase {
public:
    void* GetTarget() const override { return nullptr; }
    bool IsSameBinding(const FunctionBase& other) const override { return &other == this; }
    bool Call(void*, MetaClassDescription*) override
    {
        Scene::RemoveAll();
        return true;
    }
};

// An agent's on-destroy callback that makes an agent of that name in the scene.
class MakeAgentIn : public FunctionBase {
public:
    MakeAgentIn(Scene& scene, Handle<PropertySet> props, const char* name, bool transient, int& made)
        : mScene(scene), mProps(std::move(props)), mName(name), mbTransient(transient), mMade(made)
    {
    }
    void* GetTarget() const override { return nullptr; }
    bool IsSameBinding(const FunctionBase& other) const override { return &other == this; }
    bool Call(void*, MetaClassDescription*) override
    {
        const Vector3 origin(0.0f, 0.0f, 0.0f);
        if (mScene.CreateAgent(mName, mProps, origin, Quaternion(0.0f, 0.0f, 0.0f, 1.0f), mbTransient))
            ++mMade;
        return true;
    }

private:
    Scene& mScene;
    Handle<PropertySet> mProps;
    String mName;
    bool mbTransient;
    int& mMade;
};

class SceneLifecycleTest : public SceneFixture {
protected:
    SceneLifecycleTest()
    {
        UpCalls().clear();
        mSceneJoints->ResetSubtitles = [] { UpCalls().push_back("subtitles"); };
        mSceneJoints->PurgeUnreferencedControllers = [] { UpCalls().push_back("purge"); };
        mSceneJoints->ResetDialogs = [] {
            UpCalls().push_back("dialogs, scenes: " + std::to_string(Scene::GetSceneList().GetCount()));
        };
    }

    // The scene functions record, in order, which scene finished opening or adding.
    void RecordFinishedCalls()
    {
        Run("log = ''\n"
            "function EngineOnSceneOpenFinished(scene) log = log .. 'open:' .. type(scene) .. ' ' end\n"
            "function EngineOnSceneAddFinished(scene) log = log .. 'add:' .. type(scene) .. ' ' end\n");
    }
};

TEST_F(SceneLifecycleTest, OnlyTheLastOpenIsCarriedOutWithItsCallbacks)
{
    StartScripts();
    RecordFinishedCalls();
    Scene* hall = MakeScene("Hall");
    Scene* yard = MakeScene("Yard");
    Scene* old = MakeScene("Old");
    old->Activate();

    Scene::RequestOpen(String("hall.scene"), String("log = log .. 'hall() '"));
    Scene::RequestOpen(String("yard.scene"), String("log = log .. 'yard() '"));
    EXPECT_EQ(Scene::GetPendingOpenName(), String("yard.scene"));
    Scene::UpdateAll();
    EXPECT_EQ(SceneOrder(), (std::vector<std::string>{"Yard"}));
    EXPECT_FALSE(hall->IsActive());
    EXPECT_FALSE(old->IsActive());
    EXPECT_EQ(Global("log"), "yard() open:table ");
    EXPECT_EQ(std::count(UpCalls().begin(), UpCalls().end(), "subtitles"), 1);
    EXPECT_TRUE(yard->mbRenderObjectsPrepared);
    EXPECT_TRUE(Scene::GetPendingOpenName().Empty());

    // Nothing pending: nothing happens.
    Scene::UpdateAll();
    EXPECT_EQ(Global("log"), "yard() open:table ");
}

TEST_F(SceneLifecycleTest, AddsRunOnceAndAnActiveSceneOnlyGetsItsCallbacks)
{
    StartScripts();
    RecordFinishedCalls();
    Scene* cellar = MakeScene("Cellar");
    Scene* attic = MakeScene("Attic");
    attic->Activate();

    Scene::RequestAdd(String("cellar.scene"), String("log = log .. 'first() '"));
    Scene::RequestAdd(String("cellar.scene"), String("log = log .. 'second() '"));  // ignored
    Scene::RequestAdd(String("attic.scene"), String("log = log .. 'attic() '"));
    EXPECT_EQ(Scene::GetPendingAdds().GetSize(), 2);
    mCapture.Clear();
    Scene::UpdateAll();
    EXPECT_TRUE(cellar->IsActive());
    EXPECT_EQ(cellar->GetCameraLayers().GetCount(), 1);
    EXPECT_EQ(attic->GetCameraLayers().GetCount(), 1);
    EXPECT_EQ(Global("log"), "first() add:table attic() add:table ");
    EXPECT_FALSE(mCapture.Contains("already active"));
    EXPECT_EQ(Scene::GetPendingAdds().GetSize(), 0);
}

TEST_F(SceneLifecycleTest, RequestsMadeByCallbacks)
{
    StartScripts();
    RecordFinishedCalls();
    MakeScene("Hall");
    MakeScene("Yard");
    MakeScene("Roof");
    // An add from an open's callback is served in the same frame; an open waits for the next.
    Run("function Opened() SceneAdd('yard.scene', 'Added()') end\n"
        "function Added() SceneOpenLater('roof.scene') log = log .. 'added ' end\n");
    lua_register(ScriptManager::GetLuaState(), "SceneAdd", [](lua_State* L) {
        Scene::RequestAdd(String(lua_tostring(L, 1)), String(lua_tostring(L, 2)));
        return 0;
    });
    lua_register(ScriptManager::GetLuaState(), "SceneOpenLater", [](lua_State* L) {
        Scene::RequestOpen(String(lua_tostring(L, 1)), String());
        return 0;
    });
    Scene::RequestOpen(String("hall.scene"), String("Opened()"));
    Scene::UpdateAll();
    EXPECT_EQ(SceneOrder(), (std::vector<std::string>{"Hall", "Yard"}));
    EXPECT_EQ(Global("log"), "open:table added add:table ");
    EXPECT_EQ(Scene::GetPendingOpenName(), String("roof.scene"));
    Scene::UpdateAll();
    EXPECT_EQ(SceneOrder(), (std::vector<std::string>{"Roof"}));
}

TEST_F(SceneLifecycleTest, OpenAddAndRemoveInOneFrame)
{
    StartScripts();
    MakeScene("Hall");
    MakeScene("Yard");
    Scene* old = MakeScene("Old");
    old->Activate();
    // The open removes everything, then the pending add joins it in the same frame.
    Scene::RequestAdd(String("yard.scene"), String());
    Scene::RequestOpen(String("hall.scene"), String());
    Scene::UpdateAll();
    EXPECT_EQ(SceneOrder(), (std::vector<std::string>{"Hall", "Yard"}));

    // A removal runs after the open: the scene just opened goes again.
    Scene::RequestRemove(String("HALL"));
    Scene::RequestOpen(String("hall.scene"), String());
    Scene::UpdateAll();
    EXPECT_TRUE(SceneOrder().empty());
    EXPECT_EQ(Scene::GetPendingRemovals().GetSize(), 0);
}

TEST_F(SceneLifecycleTest, WithoutAScriptStateOpensAndAddsWaitButRemovalsHappen)
{
    MakeScene("Hall");
    Scene* yard = MakeScene("Yard");
    Scene* old = MakeScene("Old");
    old->Activate();
    Ptr<Agent> rug = old->CreateAgent(String("Rug"), MakeSet("rug.prop"), kOrigin, kIdentity, false);
    Scene::QueueAgentRemoval(*rug);
    Scene::RequestOpen(String("hall.scene"), String());
    Scene::RequestAdd(String("yard.scene"), String());
    Scene::RequestRemove(String("old"));
    Scene::UpdateAll();
    EXPECT_FALSE(Agent::FindAgent("Rug"));
    EXPECT_TRUE(SceneOrder().empty());
    EXPECT_EQ(Scene::GetPendingOpenName(), String("hall.scene"));
    EXPECT_EQ(Scene::GetPendingAdds().GetSize(), 1);

    StartScripts();
    Scene::UpdateAll();
    EXPECT_EQ(SceneOrder(), (std::vector<std::string>{"Hall", "Yard"}));
    EXPECT_TRUE(yard->IsActive());
}

TEST_F(SceneLifecycleTest, RequestsForScenesThatDoNotLoadAreDropped)
{
    StartScripts();
    RecordFinishedCalls();
    MakeScene("Yard");
    Scene* old = MakeScene("Old");
    old->Activate();
    MakeSet("room.prop");
    MakeSet("notes.scene");
    struct Case {
        const char* mpName;
        const char* mpReport;
    };
    // Nothing of that name anywhere; another kind of resource; a scene's name holding a property set.
    for (const Case& c : {Case{"missing.scene", "Failed to load: missing.scene"}, Case{"room.prop", "is not a scene"},
                          Case{"notes.scene", "is not a scene"}}) {
        SCOPED_TRACE(c.mpName);
        old->Activate();
        mCapture.Clear();
        Scene::RequestOpen(String(c.mpName), String("log = log .. 'never '"));
        Scene::RequestAdd(String(c.mpName), String("log = log .. 'never '"));
        Scene::RequestAdd(String("yard.scene"), String());
        Scene::UpdateAll();
        // The open has removed the open scenes all the same; the good add still comes.
        EXPECT_EQ(SceneOrder(), (std::vector<std::string>{"Yard"}));
        EXPECT_TRUE(mCapture.Contains(c.mpReport));
        EXPECT_TRUE(Scene::GetPendingOpenName().Empty());
        EXPECT_EQ(Scene::GetPendingAdds().GetSize(), 0);
        Scene::RemoveAll();
    }
    EXPECT_EQ(Global("log"), "add:table add:table add:table ");
    // The other resource's entry is still its own.
    EXPECT_EQ(mCache->FindCachedObject(String("room.prop"))->GetClassDescription(), GetMetaClassDescription<PropertySet>());
}

TEST_F(SceneLifecycleTest, ActivationInItsOrder)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* room = MakeScene("Room");
    room->AddAgent(String("Chair"), prop);
    room->AddAgentInfo(String("Ghost"), prop, kOrigin, kIdentity, true);
    room->AddAgent(String("room"), prop);  // the scene agent, though last in the list

    HandleObjectInfo* entry = room->GetHandle().GetHandleObjectInfo();
    const int refs = entry->GetHandleCount();
    room->Activate();
    EXPECT_EQ(Agent::GetAgentList().GetHead()->mName, String("room"));
    EXPECT_TRUE(Agent::FindAgent("Chair"));
    EXPECT_FALSE(Agent::FindAgent("Ghost"));  // transient: not made by activation
    EXPECT_TRUE(Pending().empty());
    EXPECT_TRUE(room->IsActive());
    EXPECT_NE(room->GetLightGroup(String("default"), false), nullptr);
    EXPECT_EQ(entry->GetHandleCount(), refs + 1);
    EXPECT_EQ(entry->GetLockCount(), 1);

    mCapture.Clear();
    room->Activate();
    EXPECT_EQ(mCapture.Count("Scene \"Room\" is already active, can't initialize twice!"), 1u);
    EXPECT_EQ(entry->GetLockCount(), 1);
    EXPECT_EQ(room->GetCameraLayers().GetCount(), 1);
}

TEST_F(SceneLifecycleTest, RemovalInItsOrder)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* room = MakeScene("Room");
    room->AddAgent(String("Chair"), prop);
    room->Activate();
    room->CreateAgent(String("Ghost"), prop, kOrigin, kIdentity, true);
    HandleObjectInfo* entry = room->GetHandle().GetHandleObjectInfo();
    const int refs = entry->GetHandleCount();

    UpCalls().clear();
    room->Remove();
    EXPECT_EQ(UpCalls(), (std::vector<std::string>{"purge"}));
    EXPECT_EQ(room->GetCameraLayers().GetCount(), 0);
    EXPECT_FALSE(room->IsActive());
    EXPECT_TRUE(room->IsClosing());
    EXPECT_TRUE(SceneOrder().empty());
    EXPECT_EQ(room->GetLightGroups().GetCount(), 0);
    EXPECT_EQ(InfoOrder(*room), (std::vector<std::string>{"Chair"}));  // the transient one went
    EXPECT_EQ(entry->GetLockCount(), 0);
    EXPECT_EQ(entry->GetHandleCount(), refs - 1);
    EXPECT_EQ(PropertySet::GetModifiedCount(), 0);

    // An inactive scene: no referenced scenes to unlock, no lock to give back.
    UpCalls().clear();
    room->Remove();
    EXPECT_EQ(UpCalls(), (std::vector<std::string>{"purge"}));
    EXPECT_EQ(entry->GetHandleCount(), refs - 1);
}

TEST_F(SceneLifecycleTest, RemoveAllResetsTheWorldFirst)
{
    MakeScene("A", 1)->Activate();
    MakeScene("B", 2)->Activate();
    UpCalls().clear();
    Scene::RemoveAll();
    EXPECT_EQ(UpCalls().front(), "dialogs, scenes: 2");
    EXPECT_TRUE(SceneOrder().empty());
}

TEST_F(SceneLifecycleTest, AQueuedAgentAnswersUntilTheSceneFrame)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* room = MakeScene("Room");
    room->Activate();
    Ptr<Agent> rug = room->CreateAgent(String("Rug"), prop, kOrigin, kIdentity, false);
    Scene::QueueAgentRemoval(*rug);
    Scene::QueueAgentRemoval(*rug);  // once is enough
    EXPECT_EQ(room->mPendingRemovals.GetSize(), 1);
    EXPECT_EQ(Agent::FindAgent("rug").Get(), rug.Get());
    EXPECT_NE(room->FindAgentInfo("Rug"), nullptr);

    Scene::UpdateAll();
    EXPECT_FALSE(Agent::FindAgent("rug"));
    // The information goes with its agent, also when the scene is activated again.
    EXPECT_EQ(room->FindAgentInfo("Rug"), nullptr);
    EXPECT_EQ(room->mPendingRemovals.GetSize(), 0);
    room->Remove();
    room->Activate();
    EXPECT_FALSE(Agent::FindAgent("rug"));
}

TEST_F(SceneLifecycleTest, ASceneActivatedAgainTakesRemovalsAgain)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* room = MakeScene("Room");
    room->AddAgent(String("Rug"), prop);
    room->Activate();
    room->Remove();
    // While closing, removals are dropped.
    Ptr<Agent> stray = Agent::Create(String("Stray"), room);
    Scene::QueueAgentRemoval(*stray);
    EXPECT_EQ(room->mPendingRemovals.GetSize(), 0);
    Agent::Destroy(stray);

    room->Activate();
    EXPECT_FALSE(room->IsClosing());
    Scene::QueueAgentRemoval(*Agent::FindAgent("Rug"));
    Scene::UpdateAll();
    EXPECT_FALSE(Agent::FindAgent("Rug"));
}

// What the guide says a scene keeps of its agents when it is opened again: the agents a script made
// transient (AgentCreate's default) are gone; the others come back at their start place (where
// they were made, or where SceneCaptureAgentInfo last put them), not where they were moved to,
// with the properties the script changed; an agent the script destroyed stays gone. A second
// AgentCreate of a name the room has again makes nothing.
TEST_F(SceneLifecycleTest, ASceneOpenedAgainBringsBackItsKeptAgentsAtTheirStartPlaces)
{
    StartScripts();
    Handle<PropertySet> prop = MakeSet("prop.prop");
    prop->SetKeyValue(Symbol("Colour"), String("red"));
    Scene* room = MakeScene("Room");
    MakeScene("Hall");
    room->Activate();
    Run("local function Made(name, x, transient)\n"
        "    return AgentCreate(name, 'prop.prop', {x = x, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 'Room', false, transient)\n"
        "end\n"
        "Made('Moth', 1, true) AgentSetPos('Moth', {x = 9, y = 0, z = 0})\n"
        "Made('Chair', 2, false) AgentSetPos('Chair', {x = 9, y = 0, z = 0})\n"
        "AgentSetProperty('Chair', 'Colour', 'blue') AgentHide('Chair', true)\n"
        "Made('Lamp', 3, false) AgentSetPos('Lamp', {x = 7, y = 0, z = 0}) SceneCaptureAgentInfo('Room', 'Lamp')\n"
        "AgentSetPos('Lamp', {x = 9, y = 0, z = 0})\n"
        "Made('Vase', 4, false) AgentDestroy('Vase')");
    Scene::UpdateAll();
    for (const char* open : {"Hall.scene", "Room.scene"}) {
        Scene::RequestOpen(String(open), String());
        Scene::UpdateAll();
    }
    ASSERT_TRUE(room->IsActive());
    Run("function At(name) return AgentExists(name) and AgentGetPos(name).x or 'gone' end\n"
        "r = At('Moth') .. ' ' .. At('Chair') .. ' ' .. At('Lamp') .. ' ' .. At('Vase') .. ' ' ..\n"
        "    AgentGetProperty('Chair', 'Colour') .. ' ' .. tostring(AgentIsHidden('Chair'))");
    EXPECT_EQ(Global("r"), "gone 2 7 gone blue true");

    mCapture.Clear();
    Run("chair = AgentCreate('Chair', 'prop.prop', {x = 5, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 'Room', false, false)\n"
        "moth = AgentCreate('Moth', 'prop.prop', {x = 5, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 'Room')\n"
        "r = tostring(chair) .. ' ' .. AgentGetName(moth) .. ' ' .. AgentGetPos('Chair').x");
    EXPECT_EQ(Global("r"), "nil Moth 2");
    EXPECT_EQ(mCapture.Count("AgentCreate: an agent named \"Chair\" already exists in \"Room\""), 1u);
}

TEST_F(SceneLifecycleTest, QueuedEntriesWhoseAgentOrInformationWentAreSkipped)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* room = MakeScene("Room");
    room->Activate();
    Ptr<Agent> rug = room->CreateAgent(String("Rug"), prop, kOrigin, kIdentity, false);
    Ptr<Agent> lamp = room->CreateAgent(String("Lamp"), prop, kOrigin, kIdentity, false);
    Ptr<Agent> stray = Agent::Create(String("Stray"), room);  // no information of its own
    Scene::QueueAgentRemoval(*rug);
    Scene::QueueAgentRemoval(*lamp);
    Scene::QueueAgentRemoval(*stray);
    // The rug goes another way before the frame; its entry must not reach a dead agent.
    Scene::AgentInfo* info = room->FindAgentInfo("Rug");
    Ptr<Agent> doomed = info->mpAgent.Get();
    info->mpAgent = nullptr;
    doomed->DetachAllNodes();
    Agent::Destroy(doomed);

    room->ProcessPendingRemovals();
    EXPECT_FALSE(Agent::FindAgent("Lamp"));
    EXPECT_EQ(room->FindAgentInfo("Lamp"), nullptr);
    EXPECT_TRUE(Agent::FindAgent("Stray"));  // nothing of the scene's stands for it
    EXPECT_NE(room->FindAgentInfo("Rug"), nullptr);
    EXPECT_EQ(room->mPendingRemovals.GetSize(), 0);
    Agent::Destroy(stray);
}

TEST_F(SceneLifecycleTest, AgentsQueuedWhenTheirSceneGoesAreNotServedTwice)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* room = MakeScene("Room");
    room->Activate();
    Ptr<Agent> rug = room->CreateAgent(String("Rug"), prop, kOrigin, kIdentity, false);
    Scene::QueueAgentRemoval(*rug);
    Scene::RequestRemove(String("Room"));
    Scene::UpdateAll();  // removals first, then the scene
    EXPECT_FALSE(room->IsActive());
    EXPECT_EQ(Agent::GetAgentList().GetCount(), 0);
    EXPECT_EQ(room->mPendingRemovals.GetSize(), 0);
}

TEST_F(SceneLifecycleTest, ADestroyCallbackThatRemovesEveryScene)
{
    // An agent's last words may take the whole world down while its scene is removing it.
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* room = MakeScene("Room");
    Scene* hall = MakeScene("Hall", 1);
    room->Activate();
    hall->Activate();
    Ptr<Agent> bomb = room->CreateAgent(String("Bomb"), prop, kOrigin, kIdentity, false);
    room->CreateAgent(String("Rug"), prop, kOrigin, kIdentity, false);
    hall->CreateAgent(String("Lamp"), prop, kOrigin, kIdentity, false);
    bomb->mOnDestroyCallbacks.PushBack(new RemoveEveryScene());
    Scene::QueueAgentRemoval(*bomb);
    Scene::UpdateAll();
    EXPECT_TRUE(SceneOrder().empty());
    EXPECT_EQ(Agent::GetAgentList().GetCount(), 0);
}

// Destroy callbacks make agents in the scene whose removal destroys them: the agent again under
// its name (transient, and kept by the scene) and one of a new name. Each is refused with a line,
// and an agent that no information of the scene holds goes with the scene all the same: none
// outlives the removal, nor the scene when it is deleted.
TEST_F(SceneLifecycleTest, NoAgentOutlivesTheRemovalOfItsScene)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* room = MakeScene("Room");
    room->Activate();
    int made = 0;
    const struct {
        const char* mpName;
        const char* mpMakes;
        bool mbTransient;
    } agents[] = {{"Ghost", "Ghost", true}, {"Shade", "Shade", false}, {"Wisp", "Newcomer", true}};
    for (const auto& a : agents) {
        Ptr<Agent> agent = room->CreateAgent(String(a.mpName), prop, kOrigin, kIdentity, a.mbTransient);
        ASSERT_TRUE(agent);
        agent->mOnDestroyCallbacks.PushBack(new MakeAgentIn(*room, prop, a.mpMakes, a.mbTransient, made));
    }
    Agent::Create(String("Stray"), room);  // no information of its own
    mCapture.Clear();
    room->Remove();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(Agent::GetAgentList().GetCount(), 0);
    for (const char* name : {"Ghost", "Shade", "Newcomer"})
        EXPECT_EQ(mCapture.Count(std::string("\"") + name + "\" is not made: the scene \"Room\" is being removed"), 1u)
            << name;
    EXPECT_EQ(InfoOrder(*room), (std::vector<std::string>{"Shade"}));

    // Once the removal is over agents are made in the scene again; deleting it takes them along.
    room->Activate();
    room->Remove();
    ASSERT_TRUE(room->CreateAgent(String("Late"), prop, kOrigin, kIdentity, true));
    Agent::Create(String("Loose"), room);
    mCache->DeleteObjectsOfType(GetMetaClassDescription<Scene>());
    EXPECT_EQ(Agent::GetAgentList().GetCount(), 0);
}

TEST_F(SceneLifecycleTest, ARenamedAgentKeepsItsInformationAndTheScenesOwnAgentHidesTheScene)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* room = MakeScene("Room");
    room->Activate();
    Ptr<Agent> self = room->CreateAgent(String("Room"), prop, kOrigin, kIdentity, false);
    Ptr<Agent> chair = room->CreateAgent(String("Chair"), prop, kOrigin, kIdentity, false);
    Agent::SetupPendingAgents();

    chair->SetName(String("Stool"));
    EXPECT_EQ(InfoOrder(*room), (std::vector<std::string>{"Room", "Stool"}));

    chair->SetHidden(true);
    EXPECT_FALSE(room->IsHidden());
    self->SetHidden(true);
    EXPECT_TRUE(room->IsHidden());
    self->SetHidden(false);
    EXPECT_FALSE(room->IsHidden());
}

} // namespace
} // namespace scenetest
