/*
 * Exercises the pass that Agent::SetupPendingAgents makes over the agents awaiting set-up. The
 * tests make agents, which puts them on the pending list, write keys into their class or scene
 * property sets, run the pass, and then look at the runtime visibility key, the node's parent and
 * the script callbacks. The keys have to be in place before the pass, since that is when they take
 * effect. The script fixture puts a live Lua state on top of the same scene environment, and its
 * callbacks must be added before the pass as well.
 */
#include "SceneTestEnv.h"

#include "foundation/ThreadScratch.h"
#include "meta/MetaSymbolTypes.h"
#include "scene/AgentMeta.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace scenetest {
namespace {

class AgentSetupTest : public SceneTest {
protected:
    static bool Visible(PropertySet& set, int searchMode)
    {
        bool visible = false;
        // A missing key fails the test here but does not stop it, and the result is then false. A
        // caller that expects false sees the failure from this line, not from its own check.
        EXPECT_TRUE(set.GetKeyValue(AgentKeys::kRuntimeVisible, visible, searchMode));
        return visible;
    }
};

TEST_F(AgentSetupTest, SettingUpReportsTheAgentAndMakesItsRuntimeVisibility)
{
    // Ghost's class has the start key and Lamp's class has the runtime key itself, while Chair has
    // neither and shows the default.
    Handle<PropertySet> ghostClass = MakeSet("ghost.prop"), propClass = MakeSet("prop.prop");
    ghostClass->SetKeyValue(AgentKeys::kStartVisibility, false);
    propClass->SetKeyValue(AgentKeys::kRuntimeVisible, false);
    Ptr<Agent> ghost = MakeAgent("Ghost", {ghostClass});
    Ptr<Agent> chair = MakeAgent("Chair");
    Ptr<Agent> lamp = MakeAgent("Lamp", {propClass});
    ASSERT_EQ(Pending().size(), 3u);

    Agent::SetupPendingAgents();
    EXPECT_TRUE(Pending().empty());
    bool found = false;
    // The pass logs a line for each agent it sets up, so the whole capture is searched for
    // Ghost's, with text, level and empty channel all matching.
    for (const ConsoleCapture::Line& line : mCapture.Lines())
        found = found || (line.level == 4 && line.channel.empty() && line.text == "Agent::SetupAgent: Setting up \"Ghost\"");
    EXPECT_TRUE(found);

    // The start visibility becomes the runtime key; an existing key, even a parent's, is left.
    EXPECT_FALSE(Visible(*ghost->GetRuntimeProps(), 0));
    EXPECT_TRUE(ghost->IsHidden());
    EXPECT_TRUE(Visible(*chair->GetRuntimeProps(), 0));
    EXPECT_FALSE(chair->IsHidden());
    // Hidden by its class's key, the agent writes its state into its own set.
    EXPECT_TRUE(lamp->IsHidden());
    EXPECT_FALSE(Visible(*lamp->GetRuntimeProps(), 0));

    // From now on the key drives the agent.
    ghost->GetRuntimeProps()->SetKeyValue(AgentKeys::kRuntimeVisible, true);
    // Setting a key only marks the set as modified. The agent's callback runs here, and without
    // this call Ghost would still be hidden.
    PropertySet::ProcessAllModified();
    EXPECT_FALSE(ghost->IsHidden());

    // Nothing awaits: the pass does nothing at all.
    mCapture.Clear();
    Agent::SetupPendingAgents();
    EXPECT_FALSE(mCapture.Contains("Setting up"));
}

TEST_F(AgentSetupTest, TheScenePropertiesNameTheCarrier)
{
    Ptr<Agent> table = MakeAgent("Table");
    // The table is set up in a pass of its own, so each cup below finds a finished carrier at (10,
    // 0, 0).
    table->mpNode->SetLocalPosition(Vector3(10, 0, 0));
    Agent::SetupPendingAgents();

    struct Case {
        const char* mpWhat;
        // Three states, because a key that is absent and a key that is false are separate cases.
        int mAttached;  // -1: key absent
        bool mbTransient;
        // The text "self" in this field or the next stands for the cup's own name, which is only
        // made up in the loop.
        const char* mpCarrier;
        const char* mpNode;
        bool mbExpectAttached;
        bool mbExpectKeysCleared;
    };
    // The first row attaches, and each later one breaks a condition. That row's "table" finds the
    // node of "Table" because symbols ignore case.
    const Case cases[] = {
        {"attached", 1, false, "Table", "table", true, false},
        {"no such carrier", 1, false, "Nobody", "Nobody", false, false},
        {"no such node", 1, false, "Table", "leg", false, false},
        {"its own node", 1, false, "self", "self", false, true},
        {"transient", 1, true, "Table", "Table", false, false},
        {"not attached", 0, false, "Table", "Table", false, false},
        {"no attached key", -1, false, "Table", "Table", false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpWhat);
        // Gives Cup0 to Cup6, so no cup takes over the name entry of an earlier one.
        const std::string name = "Cup" + std::to_string(n++);
        Ptr<Agent> cup = MakeAgent(name);
        cup->mpNode->SetLocalPosition(Vector3(1, 0, 0));
        PropertySet& scene = SceneProps(*cup);
        if (c.mAttached >= 0)
            scene.SetKeyValue(AgentKeys::kAttached, c.mAttached == 1);
        scene.SetKeyValue(AgentKeys::kTransient, c.mbTransient);
        const String carrier(std::string(c.mpCarrier) == "self" ? name.c_str() : c.mpCarrier);
        const Symbol node(std::string(c.mpNode) == "self" ? name.c_str() : c.mpNode);
        scene.SetKeyValue(AgentKeys::kAttachAgent, carrier);
        scene.SetKeyValue(AgentKeys::kAttachNode, node);

        Agent::SetupPendingAgents();
        EXPECT_EQ(cup->mpNode->mpParent, c.mbExpectAttached ? table->mpNode.Get() : nullptr);
        // Attaching keeps the local position, not the world one: (1, 0, 0) under the table at (10,
        // 0, 0) ends up at (11, 0, 0).
        ExpectNear(cup->GetWorldPosition(), c.mbExpectAttached ? Vector3(11, 0, 0) : Vector3(1, 0, 0));
        // Starting from a text that is not empty, an empty result must have come from the key.
        String carrierAfter("unset");
        Symbol nodeAfter(Symbol("unset"));
        scene.GetKeyValue(AgentKeys::kAttachAgent, carrierAfter);
        scene.GetKeyValue(AgentKeys::kAttachNode, nodeAfter);
        EXPECT_EQ(carrierAfter, c.mbExpectKeysCleared ? String() : carrier);
        EXPECT_EQ(nodeAfter, c.mbExpectKeysCleared ? Symbol() : node);
        // Takes the cup off the table, so the next row finds the carrier without it.
        cup->mpNode->DetachFromParent(false);
    }
}

TEST_F(AgentSetupTest, AgentsMadeDuringThePassAreSetUpInIt)
{
    WriteModuleFiles();
    Handle<PropertySet> walker = MakeSet("walker.prop", {AgentModules::GetModuleProps(AgentModules::eWalkAnimator)});
    // Starting hidden, the agent's own key changes under its callback during the pass.
    walker->SetKeyValue(AgentKeys::kStartVisibility, false);
    // The lambda below captures nothing, so it reaches the test through statics. They outlive a
    // run and are therefore reset each time.
    static std::vector<std::string> order;
    static int reentered;
    static decltype(this) sTest;
    order.clear();
    reentered = 0;
    sTest = this;
    // A walk animator makes an agent of its own while it is attached, and asks for a pass.
    mSceneJoints.mModules->WalkAnimator.mpAttach = [](Agent& agent, const Handle<PropertySet>&) {
        order.push_back(std::string("walk ") + agent.mName.c_str());
        Ptr<Agent> helper = sTest->MakeAgent(std::string(agent.mName.c_str()) + "_helper");
        EXPECT_TRUE(Agent::IsSettingUp());
        Agent::SetupPendingAgents();  // refused: the pass is under way
        ++reentered;
    };
    Ptr<Agent> hero = MakeAgent("Hero", {walker});
    // After names Hero as its carrier while both still wait in the same pass.
    Ptr<Agent> after = MakeAgent("After");
    SceneProps(*after).SetKeyValue(AgentKeys::kAttached, true);
    SceneProps(*after).SetKeyValue(AgentKeys::kAttachAgent, String("Hero"));
    SceneProps(*after).SetKeyValue(AgentKeys::kAttachNode, Symbol("Hero"));
    Agent::SetupPendingAgents();

    // One entry, because neither After nor the helper has the walk animator among its classes.
    EXPECT_EQ(order, std::vector<std::string>{"walk Hero"});
    EXPECT_EQ(reentered, 1);
    EXPECT_TRUE(Pending().empty());
    // The helper joined the list while the pass was running, and its runtime key shows that the
    // same pass still reached it.
    EXPECT_TRUE(Agent::FindAgent("hero_helper")->GetRuntimeProps()->ExistKey(AgentKeys::kRuntimeVisible, false));
    EXPECT_EQ(Agent::FindAgent("after")->mpNode->mpParent, Agent::FindAgent("hero")->mpNode.Get());
    EXPECT_EQ(mCapture.Count("Setting up \"Hero_helper\""), 1u);
    EXPECT_EQ(PropertySet::GetModifiedCount(), 0);
    EXPECT_FALSE(Agent::IsSettingUp());
}

class AgentSetupScriptTest : public AgentSetupTest {
protected:
    AgentSetupScriptTest()
    {
        TempBufferGetCurrent();
        mScriptJoints->GetAgentDescription = &GetMetaClassDescription<Agent>;
        mScriptJoints->PushAgentProperties = &Agent::PushScriptProperties;
        mScriptJoints->GetAgentName = &Agent::GetScriptName;
        // EXPECT rather than ASSERT, since a fatal assertion returns from its function and cannot
        // be used in a constructor.
        EXPECT_TRUE(ScriptManager::CreateState());
    }
    // Runs before the base fixture's destructor, so the Lua state goes while the scene environment
    // still stands.
    ~AgentSetupScriptTest() override
    {
        ScriptManager::Shutdown();
    }
    void Run(const char* chunk)
    {
        lua_State* L = ScriptManager::GetLuaState();
        // A failed ASSERT leaves only this helper, and the calling test carries on.
        ASSERT_EQ(luaL_loadbuffer(L, chunk, std::strlen(chunk), "=test"), 0);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    }
    // Adds the global's function to the set-up callbacks (nil adds the no-function mark).
    void AddCallback(const char* global)
    {
        lua_State* L = ScriptManager::GetLuaState();
        lua_getglobal(L, global);
        // luaL_ref pops the value that lua_getglobal pushed, which leaves the stack level.
        ScriptManager::AddAgentSetupCallback(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    // A global's value as text.
    static std::string Global(const char* name)
    {
        const DCArray<String> results = ScriptManager::ExecuteCommand(String(name));
        return results.GetSize() == 1 ? results[0].c_str() : "";
    }
};

TEST_F(AgentSetupScriptTest, SetupFunctionsRunInOrderWithTheAgentAndFailuresAreDropped)
{
    // The first function also stores its agent in the global kept, so the table can be looked at
    // after the agent is destroyed.
    Run("order = ''\n"
        "function OnSetupAgent(agent) order = order .. 'first:' .. tostring(agent.__ScriptObject ~= nil) .. ' ' kept = agent end\n"
        "function Broken(agent) error('boom') end\n"
        "function Last(agent) order = order .. 'last' end\n");
    AddCallback("OnSetupAgent");
    AddCallback("NoSuchFunction");
    AddCallback("Broken");
    AddCallback("Last");
    Ptr<Agent> hero = MakeAgent("Hero");
    lua_State* L = ScriptManager::GetLuaState();
    const int top = lua_gettop(L);
    Agent::SetupPendingAgents();
    // Neither the missing function nor the error in Broken may leave a value on the Lua stack.
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(Global("order"), "first:true last");
    // Three functions were called with the agent, yet it counts a single script object.
    EXPECT_EQ(hero->mScriptObjectCount, 1);

    // Destroyed, the agent's table no longer stands for an object.
    Agent::Destroy(hero);
    Run("gone = kept.__ScriptObject == nil");
    EXPECT_EQ(Global("gone"), "true");
}

TEST_F(AgentSetupScriptTest, ScriptsAddSetupFunctionsThatRunOncePerAddition)
{
    Run("count = 0\n"
        "function Count(agent) count = count + 1 end\n"
        "EngineAddOnAgentSetupCallback(Count) EngineAddOnAgentSetupCallback(nil) EngineAddOnAgentSetupCallback(Count)\n");
    Ptr<Agent> hero = MakeAgent("Hero");
    Agent::SetupPendingAgents();
    // Count was added twice and there is one agent, so it runs twice. The nil between the two
    // additions adds no call and stops nothing.
    EXPECT_EQ(Global("count"), "2");
}

} // namespace
} // namespace scenetest
