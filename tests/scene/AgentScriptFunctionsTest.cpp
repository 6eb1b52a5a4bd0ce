// The agent script functions as a game script calls them, in a real script state with an open
// scene: each case is a chunk that sets r, the value r must read, and the "ScriptError" line the
// chunk must print (or none at all).
#include "SceneFixture.h"

#include "scene/SceneScriptArguments.h"

#include <algorithm>
#include <string>
#include <vector>

namespace scenetest {
namespace {

struct AgentCase {
    const char* mChunk;
    const char* mResult;
    const char* mError;  // a fragment of the one "ScriptError" line expected; null for none
};

// Five agents share one class set, and state carries from chunk to chunk: many cases start from
// where the case before left an agent.
class AgentScriptFunctionsTest : public SceneFixture {
protected:
    AgentScriptFunctionsTest()
    {
        StartScripts();
        // Numbers rounded to two places, without a negative zero; vectors as "x,y,z"; S reads a
        // call that returns nothing as nil.
        Run("function F(n) n = math.floor(n * 100 + 0.5) / 100 if n == 0 then n = 0 end "
            "return string.format('%.2f', n) end "
            "function S(...) return tostring((...)) end "
            "function V(v) if v == nil then return 'nil' end return F(v.x) .. ',' .. F(v.y) .. ',' .. F(v.z) end");
        mProp = MakeSet("prop.prop");
        mRoom = MakeScene("Room");
        // The order here is the scene's agent order, which the insert test starts from. One agent
        // bears the scene's own name, Room.
        for (const char* name : {"Room", "Door", "Hand", "Cup", "Spoon"})
            mRoom->AddAgent(String(name), mProp);
        mRoom->Activate();
    }

    size_t ScriptErrors(const char* fragment) const
    {
        size_t count = 0;
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            count += line.channel == "ScriptError" && line.text.find(fragment) != std::string::npos ? 1 : 0;
        return count;
    }
    void RunCases(const std::vector<AgentCase>& cases)
    {
        for (const AgentCase& c : cases) {
            mCapture.Clear();
            Run(c.mChunk);
            EXPECT_EQ(Global("r"), c.mResult) << c.mChunk;
            if (c.mError != nullptr)
                EXPECT_EQ(ScriptErrors(c.mError), 1u) << c.mChunk;
            else
                EXPECT_EQ(ScriptErrors(""), 0u) << c.mChunk;
        }
    }
    static Agent& Named(const char* name)
    {
        Ptr<Agent> agent = Agent::FindAgent(name);
        EXPECT_TRUE(agent) << name;
        return *agent;
    }

    // A bone "palm" of Hand, found through the skeleton's joint while the test holds it.
    Ptr<Node> AddPalm()
    {
        Ptr<Node> palm = Node::Create();
        if (!palm)
            return palm;
        Agent& hand = Named("Hand");
        palm->mName = Symbol("palm");
        // With Hand as its owner, palm answers as Hand in the hierarchy functions:
        // AgentGetChildren lists it under that name.
        palm->SetAgent(&hand);
        palm->AttachTo(hand.mpNode.Get(), false);
        // The lookup lambda captures nothing and reads the agent and the bone from these statics,
        // set anew by each call. They are plain pointers and keep nothing alive, hence the need to
        // hold the returned Ptr while a bone is looked up.
        static Agent* sHand;
        static Node* sBone;
        sHand = &hand;
        sBone = palm.Get();
        // Answers for the one pair of Hand and palm. Any other agent or name gives null, which the
        // cases for "thumb" rely on.
        mSceneJoints->FindBoneNode = [](Agent& agent, Symbol name) -> Ptr<Node> {
            return &agent == sHand && name == sBone->mName ? Ptr<Node>(sBone) : nullptr;
        };
        return palm;
    }

    Handle<PropertySet> mProp;
    Scene* mRoom = nullptr;
};

TEST_F(AgentScriptFunctionsTest, CreateReadsItsArgumentsByCount)
{
    // Two arguments give the origin, a visible agent and the bottom scene. With eight, position,
    // rotation and the hidden flag all stay at their defaults, and a position given as text leaves
    // the agent at the origin. In the Turned case a yaw of 90 takes the forward vector from +z to
    // +x, giving 1,0,0. The sixth argument hides, even with nil in the places before it. A table
    // as name reads as an empty name in the error line.
    RunCases({
        {"a = AgentCreate('Box', 'prop.prop') r = AgentGetName(a) .. V(AgentGetPos(a)) .. S(AgentIsHidden(a)) .. "
         "S(AgentGetScene(a) == SceneGetBottomScene())",
         "Box0.00,0.00,0.00falsetrue", nullptr},
        {"a = AgentCreate('Eight', 'prop.prop', {x = 1, y = 2, z = 3}, {x = 0, y = 90, z = 0}, 'Room', true, "
         "false, 8) r = V(AgentGetPos(a)) .. V(AgentGetRot(a)) .. S(AgentIsHidden(a))",
         "0.00,0.00,0.000.00,0.00,0.00false", nullptr},
        {"a = AgentCreate('Text', 'prop.prop', '1 2 3') r = V(AgentGetPos(a))", "0.00,0.00,0.00", nullptr},
        {"a = AgentCreate('Turned', 'prop.prop', {x = 1, y = 2, z = 3}, {x = 0, y = 90, z = 0}) "
         "r = V(AgentGetPos(a)) .. '|' .. V(AgentGetForwardVec(a))",
         "1.00,2.00,3.00|1.00,0.00,0.00", nullptr},
        {"AgentSetPos('Door', {x = 5, y = 0, z = 0}) a = AgentCreate('door', 'prop.prop', {x = 9, y = 9, z = 9}) "
         "r = S(a) .. V(AgentGetPos('Door'))",
         "nil5.00,0.00,0.00", "AgentCreate: an agent named \"door\" already exists in \"Room\""},
        {"a = AgentCreate('Shy', 'prop.prop', nil, nil, nil, true) r = S(AgentIsHidden(a))", "true", nullptr},
        {"r = S(AgentCreate('Lost', 'missing.prop'))", "nil", "Unable to create agent \"Lost\""},
        {"r = S(AgentCreate({}, 'missing.prop'))", "nil", "Unable to create agent \"\""},
    });
    for (const char* name : {"Box", "Turned", "Shy"}) {
        bool transient = false;
        ASSERT_NE(mRoom->FindAgentInfo(name), nullptr) << name;
        EXPECT_TRUE(mRoom->FindAgentInfo(name)->mAgentSceneProps.GetKeyValue(AgentKeys::kTransient, transient));
        EXPECT_TRUE(transient) << name;
    }
    // Starts as true so that only a stored false can pass; the hidden flag is kept as the agent's
    // start visibility.
    bool visible = true;
    EXPECT_TRUE(mRoom->FindAgentInfo("Shy")->mAgentSceneProps.GetKeyValue(AgentKeys::kStartVisibility, visible));
    EXPECT_FALSE(visible);
}

// A name the scene already has makes nothing: nil, one line at the script's place that names the
// function and the scene, and the agent there keeps its place, its start place and its class.
TEST_F(AgentScriptFunctionsTest, AnExistingNameMakesNothingAndGivesNil)
{
    Handle<PropertySet> other = MakeSet("other.prop");
    for (const char* call : {"a = AgentCreate('DOOR', 'other.prop', {x = 9, y = 9, z = 9})",
                             "a = AgentCreate('DOOR', 'other.prop', {x = 9, y = 9, z = 9}, nil, nil, false, false)",
                             "a = AgentDuplicate('DOOR', 'Cup')"}) {
        SCOPED_TRACE(call);
        // Moves Door off its start place 0,0,0, so that the live position and the stored start
        // position can be checked apart: the first must stay 5,0,0, the second 0,0,0, and neither
        // may become 9,9,9.
        Run("AgentSetPos('Door', {x = 5, y = 0, z = 0})");
        mCapture.Clear();
        Run((std::string("\n") + call + " r = S(a)").c_str());
        EXPECT_EQ(Global("r"), "nil");
        const std::string function = std::string(call).find("Duplicate") != std::string::npos ? "AgentDuplicate" : "AgentCreate";
        EXPECT_EQ(ScriptErrors((":2: " + function + ": an agent named \"DOOR\" already exists in \"Room\"; nothing is made")
                                   .c_str()),
                  1u);
        EXPECT_EQ(mCapture.Lines().size(), 1u);
        ExpectNear(Named("Door").mpNode->mLocalTransform.mTrans, Vector3(5, 0, 0));
        Vector3 start(1, 1, 1);
        EXPECT_TRUE(mRoom->FindAgentInfo("Door")->mAgentSceneProps.GetKeyValue(Symbol("Scene: Start Position"), start));
        ExpectNear(start, Vector3(0, 0, 0));
        EXPECT_FALSE(mRoom->FindAgentInfo("Door")->mAgentSceneProps.HasParent(other, true));
        EXPECT_EQ(Agent::FindAgent("Door")->mpScene.Get(), mRoom);
    }
}

TEST_F(AgentScriptFunctionsTest, CreatingWithoutAnyVisibleSceneFails)
{
    // With Room hidden no scene is left to put the agent in, even though the class set exists, so
    // the same line as for a missing set appears.
    Run("SceneHide('Room', true)");
    mCapture.Clear();
    Run("r = S(AgentCreate('Box', 'prop.prop'))");
    EXPECT_EQ(Global("r"), "nil");
    EXPECT_EQ(ScriptErrors("Unable to create agent \"Box\""), 1u);
}

// Every live agent counts against the script memory limit. Past it AgentCreate makes nothing: the
// first refusal says why, the others of the same stretch are quiet, and room made again ends it.
TEST_F(AgentScriptFunctionsTest, AgentsCountAgainstTheScriptMemoryLimit)
{
    // A guard object, because the limit belongs to ScriptManager and not to the test: its
    // destructor puts the default back on every way out, an exception from std::stoi included.
    struct LimitBack {
        ~LimitBack() { ScriptManager::SetMemoryLimit(ScriptManager::kDefaultMemoryLimit); }
    } limitBack;
    const auto charged = [] { return uint64_t(Agent::GetAgentList().GetCount()) * Agent::kScriptMemoryCharge; };
    EXPECT_EQ(ScriptManager::GetEngineObjectBytes(), charged());
    // The count r is a global, so what was made before an out-of-memory error can still be read
    // after it.
    Run("r = 0 function MakeMany(prefix, n) r = 0 for i = 1, n do "
        "if AgentCreate(prefix .. i, 'prop.prop') then r = r + 1 end end end");
    // Calls MakeMany with room for about that many agents more than are held (set once the call is
    // on the stack, so nothing else needs it); how many it made. The agents and the scripts share
    // the room: at its end the script's own next allocation may fail instead.
    const auto makeWithRoomFor = [](const char* prefix, double agents) {
        lua_State* L = ScriptManager::GetLuaState();
        lua_getglobal(L, "MakeMany");
        lua_pushstring(L, prefix);
        // Forty agents are asked for, far more than the 6 the callers leave room for, so the limit
        // is met.
        lua_pushnumber(L, 40);
        const uint64_t held = ScriptManager::GetScriptBytes() + ScriptManager::GetEngineObjectBytes();
        ScriptManager::SetMemoryLimit(held + uint64_t(agents * double(Agent::kScriptMemoryCharge)));
        // On failure lua_pcall leaves one message on the stack, which has to be popped; on success
        // it leaves nothing, as no results are asked for.
        if (lua_pcall(L, 2, 0, 0) != 0) {
            EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
            lua_pop(L, 1);
        }
        // Raised again before r is read, since that read goes through the script state too.
        ScriptManager::SetMemoryLimit(ScriptManager::kDefaultMemoryLimit);
        return Global("r");
    };
    mCapture.Clear();
    const int made = std::stoi(makeWithRoomFor("Many", 6));
    EXPECT_GE(made, 1);
    EXPECT_LE(made, 6);
    EXPECT_EQ(ScriptErrors("is not created: the scripts' memory limit is reached"), 1u);
    EXPECT_EQ(ScriptErrors(""), 1u);
    EXPECT_EQ(ScriptManager::GetEngineObjectBytes(), charged());

    // With room again agents are made; the next stretch past the limit is told once more.
    Run("MakeMany('More', 3)");
    EXPECT_EQ(Global("r"), "3");
    EXPECT_LE(std::stoi(makeWithRoomFor("Past", 6)), 6);
    EXPECT_EQ(ScriptErrors("is not created: the scripts' memory limit is reached"), 2u);
}

TEST_F(AgentScriptFunctionsTest, LookupNamingAndTheirQuietCases)
{
    // The cases form a chain: Spoon is Fork after its rename, and Cup and Door change names and
    // back, so moving one case breaks others. Some literals are split after a hex escape because
    // \x takes in each hex digit that follows, and the c of "clair" is one. In the first Kelvin
    // sign case Door is renamed away, so AgentGetName('Door') gives empty text, kUP exists, and
    // the find gives the name with its sign: "true" and then that name.
    RunCases({
        {"r = S(AgentExists('DOOR'))", "true", nullptr},
        {"r = S(AgentExists('Nobody'))", "false", nullptr},
        {"r = S(AgentExists())", "false", "AgentExists: No agent name specified!"},
        {"r = S(AgentFind())", "nil", nullptr},
        {"r = AgentGetName(AgentFind('door'))", "Door", nullptr},
        {"r = S(AgentFind('Nobody'))", "nil", "Unable to find an agent named \"Nobody\""},
        // One value, also when nothing is found: a following argument keeps its place.
        {"r = select('#', AgentFind('Nobody')) .. select('#', AgentFind()) .. S(select(2, AgentFind(), 'next'))",
         "11next", "Unable to find an agent named \"Nobody\""},
        {"r = type((AgentIsValid('Nobody')))", "nil", nullptr},
        {"r = S(AgentIsValid(AgentFind('Cup')))", "true", nullptr},
        {"r = '[' .. AgentGetName('Nobody') .. ']'", "[]", nullptr},
        {"r = '[' .. AgentGetName(true) .. ']'", "[]", "is not a valid Zarn object"},
        // The wrong-type line is written inside script threads only.
        {"ThreadStart(function() r = '[' .. AgentGetName(SceneFind('Room')) .. ']' end)", "[]",
         "ScriptObject is not of requested type"},
        {"AgentSetName('Nobody', 'Else') r = 'x'", "x", "AgentSetName() -- agent is invalid or nil."},
        {"AgentSetName('Spoon', 'Fork') r = S(AgentExists('Spoon')) .. AgentGetName('fork')", "falseFork",
         nullptr},
        {"r = SceneGetAgentSceneProps('Room', 'Fork') ~= nil and 'renamed' or 'lost'", "renamed", nullptr},
        // One name, one agent: the first could no longer be found or destroyed.
        {"AgentSetName('Cup', 'Door') r = AgentGetName(AgentFind('Door')) .. AgentGetName('Cup')", "DoorCup",
         "an agent named \"Door\" already exists!"},
        {"AgentSetName('Cup', 'DOOR') r = AgentGetName('Cup')", "Cup", "already exists!"},
        {"AgentSetName('Cup', '') r = AgentGetName('Cup')", "Cup", "an agent's name cannot be empty."},
        {"AgentSetName('Cup', 'CUP') r = AgentGetName(AgentFind('cup'))", "CUP", nullptr},
        {"AgentSetName('CUP', 'Cup') r = AgentGetName(AgentFind('cup'))", "Cup", nullptr},
        // A capital past ASCII folds as the name map folds it: found by any case, and let go of whole.
        {"AgentSetName('Cup', '\xC3\x89" "clair') r = S(AgentExists('\xC3\x89" "clair')) .. S(AgentExists('\xC3\xA9"
         "CLAIR')) .. AgentGetName(AgentFind('\xC3\xA9" "clair'))",
         "truetrue\xC3\x89" "clair", nullptr},
        {"AgentSetName('\xC3\xA9" "clair', 'Cup') r = S(AgentExists('\xC3\x89" "clair')) .. AgentGetName('cup')",
         "falseCup", nullptr},
        // A name in use stays in use under every spelling the name maps fold as one.
        {"AgentSetName('Cup', '\xC3\x89" "clair') AgentSetName('Door', '\xC3\xA9" "CLAIR') r = AgentGetName('Door')",
         "Door", "already exists!"},
        {"AgentSetName('Door', 'E\xCC\x81" "clair') r = AgentGetName('Door')", "Door", "already exists!"},
        {"r = S(AgentCreate('e\xCC\x81" "CLAIR', 'prop.prop'))", "nil", "already exists"},
        // A sign that folds to an ASCII letter names the agent its ASCII spelling names.
        {"AgentSetName('\xC3\xA9" "clair', 'Cup') AgentSetName('Door', '\xE2\x84\xAA" "up') r = AgentGetName('Door') .. "
         "S(AgentExists('kUP')) .. AgentGetName(AgentFind('KUP'))", "true\xE2\x84\xAA" "up", nullptr},
        {"AgentSetName('kup', 'Door') r = AgentGetName('Door') .. S(AgentExists('\xE2\x84\xAA" "up'))", "Doorfalse",
         nullptr},
        {"r = S(AgentIsReferenced('Cup')) .. S(AgentIsReferenced('Nobody'))", "falsenil", nullptr},
        {"r = S(AgentGetScene('Cup') == SceneFind('Room')) .. S(AgentGetScene('Nobody'))", "truenil",
         nullptr},
    });
}

// Names as scripts may spell them: letters past ASCII in either case (composed or not, folding to
// ASCII or not), bytes that are no UTF-8, control bytes and long names. Each is made, found by its
// other spelling, renamed away and back through that spelling and destroyed through it, twice over;
// the scene lists it once while it lives, in byte order, and nothing of it is left after.
TEST_F(AgentScriptFunctionsTest, AgentNamesOfEveryKindAreFoundRenamedAndLetGoOfByAnySpelling)
{
    struct Spelling {
        std::string mName;
        std::string mOther;  // the same name as the name maps fold it
    };
    const std::string longA(4000, 'a');
    const std::string longCapitals(4000, 'A');
    const std::vector<Spelling> spellings = {
        {"\xC3\x89" "clair", "\xC3\xA9" "CLAIR"},
        {"E\xCC\x81" "clair", "\xC3\xA9" "clair"},  // the accent as a mark of its own
        {"\xD0\x96" "uk", "\xD0\xB6" "UK"},
        {"\xCE\xA3" "igma", "\xCF\x83" "IGMA"},
        {"\xE2\x84\xAA" "elvin", "kelvin"},  // the Kelvin sign folds to an ASCII k
        {"ABCDEFGHIJ\xC3\x89", "abcdefghij\xC3\xA9"},
        {"Bad\xFF", "bAD\xFF"},
        {"\xC3", "\xC3"},
        {"X\xC3(", "x\xC3("},
        {"A\x80" "B", "a\x80" "b"},
        {"\x01Tab\tName", "\x01tAB\tnAME"},
        {"Del\x7F", "dEL\x7F"},
        {longCapitals + "\xC3\x89", longA + "\xC3\xA9"},
        {longCapitals, longA},
    };
    // Compares exact bytes, unlike the engine's lookups, so a count of 1 also shows that the scene
    // lists the spelling the agent was made with.
    Run("function Listed(name) local n = 0 for _, v in pairs(SceneGetAgentNames('Room')) do "
        "if v == name then n = n + 1 end end return n end");
    lua_State* L = ScriptManager::GetLuaState();
    // Passes the names as globals together with their length, so they never have to be quoted
    // inside a chunk, and control bytes or broken UTF-8 arrive unchanged.
    const auto set = [L](const char* global, const std::string& bytes) {
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_setglobal(L, global);
    };
    // std::string compares its characters as unsigned bytes, so 0xC3 sorts after every ASCII
    // letter; the plain sort is therefore the byte order the scene must give.
    const auto byteOrder = [this](const char* step) {
        std::vector<std::string> listed;
        mRoom->GetAgentNamesInByteOrder(listed);
        std::vector<std::string> expected = InfoOrder(*mRoom);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected) << step;
    };
    const int agents = Agent::GetAgentList().GetCount();
    int number = 0;
    for (const Spelling& s : spellings) {
        // Failures are labelled by row number, since a name may be 4000 letters long or hold
        // unprintable bytes.
        const std::string row = "row " + std::to_string(number++);
        set("name", s.mName);
        set("other", s.mOther);
        set("renamed", s.mOther + "_renamed");
        // The second round makes the same names again and would run into anything the first left
        // behind in a name map.
        for (int round = 0; round < 2; ++round) {
            mCapture.Clear();
            // Read in order: made, found by both spellings, the same agent through the other one,
            // its name still as first given, listed once, its scene properties found, and a second
            // creation under the other spelling refused.
            Run("made = AgentCreate(name, 'prop.prop') "
                "r = S(made ~= nil) .. S(AgentExists(name)) .. S(AgentExists(other)) .. "
                "S(AgentFind(other) == made) .. S(AgentGetName(other) == name) .. Listed(name) .. "
                "S(SceneGetAgentSceneProps('Room', other) ~= nil) .. S(AgentCreate(other, 'prop.prop') == nil)");
            EXPECT_EQ(Global("r"), "truetruetruetruetrue1truetrue") << row;
            // The second AgentCreate's line (a long one comes in pieces).
            EXPECT_EQ(ScriptErrors("AgentCreate:"), 1u) << row;
            byteOrder(row.c_str());

            mCapture.Clear();
            // Before the rename back, both old spellings are gone, the new name finds the same
            // agent, the list holds 0 of the old and 1 of the new, and the scene properties no
            // longer answer to the old name. After it the reverse: found again, the new name gone,
            // 1 and 0. Together that reads falsefalsetrue01false, then truefalse10.
            Run("AgentSetName(other, renamed) "
                "r = S(AgentExists(name)) .. S(AgentExists(other)) .. S(AgentFind(renamed) == made) .. "
                "Listed(name) .. Listed(renamed) .. S(SceneGetAgentSceneProps('Room', name) ~= nil) "
                "AgentSetName(renamed, name) "
                "r = r .. S(AgentFind(other) == made) .. S(AgentExists(renamed)) .. Listed(name) .. Listed(renamed)");
            EXPECT_EQ(Global("r"), "falsefalsetrue01falsetruefalse10") << row;
            EXPECT_EQ(ScriptErrors(""), 0u) << row;
            byteOrder(row.c_str());

            // Clears the script's own reference first, then asks; the agent goes in UpdateAll. The
            // agent count below would show one that stayed alive.
            Run("made = nil AgentDestroy(other)");
            Scene::UpdateAll();
            Run("r = S(AgentExists(name)) .. S(AgentExists(other)) .. Listed(name) .. "
                "S(SceneGetAgentSceneProps('Room', name) ~= nil)");
            EXPECT_EQ(Global("r"), "falsefalse0false") << row;
            EXPECT_FALSE(Agent::FindAgent(s.mName)) << row;
            EXPECT_EQ(mRoom->FindAgentInfo(s.mOther), nullptr) << row;
            EXPECT_EQ(Agent::GetAgentList().GetCount(), agents) << row;
            byteOrder(row.c_str());
        }
    }
}

TEST_F(AgentScriptFunctionsTest, DestroyWaitsForTheSceneFrameAndRemovesOnce)
{
    // The destroy is only a request: straight after two of them, in different case, Cup still
    // exists and is valid, and the callback has not run. The update takes both as one, so calls
    // ends at 1, and the callback can still read the agent's name.
    Run("calls = 0 AgentAddOnDestroyCallback('Cup', function(a) calls = calls + 1 gone = AgentGetName(a) end) "
        "AgentDestroy('Cup') AgentDestroy('cup') r = S(AgentExists('Cup')) .. S(AgentIsValid('Cup'))");
    EXPECT_EQ(Global("r"), "truetrue");
    EXPECT_EQ(Global("calls"), "0");
    Scene::UpdateAll();
    Run("r = S(AgentExists('Cup'))");
    EXPECT_EQ(Global("r"), "false");
    EXPECT_EQ(Global("calls"), "1");
    EXPECT_EQ(Global("gone"), "Cup");
    EXPECT_EQ(mRoom->FindAgentInfo("Cup"), nullptr);
}

// Many agents asked to go in one frame go in the order asked for, each once, however often it was
// asked; one asked for again after it went is a new request.
TEST_F(AgentScriptFunctionsTest, AgentsAskedToGoInOneFrameGoInTheOrderAskedForEachOnce)
{
    // Five requests name three agents. A repeat does not move an agent back: Pot3 and Pot1 keep
    // the places of their first requests, giving Pot3, Pot1, Pot4. Pot2 was not asked for and
    // stays.
    Run("order = '' for i = 1, 4 do local name = 'Pot' .. i AgentCreate(name, 'prop.prop') "
        "AgentAddOnDestroyCallback(name, function(a) order = order .. AgentGetName(a) .. ',' end) end "
        "AgentDestroy('Pot3') AgentDestroy('Pot1') AgentDestroy('Pot3') AgentDestroy('Pot4') AgentDestroy('Pot1')");
    Scene::UpdateAll();
    EXPECT_EQ(Global("order"), "Pot3,Pot1,Pot4,");
    Run("r = S(AgentExists('Pot2')) AgentDestroy('Pot2')");
    EXPECT_EQ(Global("r"), "true");
    Scene::UpdateAll();
    EXPECT_EQ(Global("order"), "Pot3,Pot1,Pot4,Pot2,");
    // A new agent under the name of one already gone: the earlier request must not swallow this
    // one. r gathers true before the update and false after it.
    Run("AgentCreate('Pot1', 'prop.prop') AgentDestroy('Pot1') r = S(AgentExists('Pot1'))");
    Scene::UpdateAll();
    Run("r = r .. S(AgentExists('Pot1'))");
    EXPECT_EQ(Global("r"), "truefalse");
    EXPECT_EQ(ScriptErrors(""), 0u);
}

// An agent that the on-destroy callback of its namesake makes is an agent like any other: its
// name finds it, the scene lists it once, and destroying it frees it.
TEST_F(AgentScriptFunctionsTest, AnAgentMadeByItsNamesakesDestroyCallbackCanBeFoundAndDestroyed)
{
    const int agents = Agent::GetAgentList().GetCount();
    // The callback runs inside the update that removes the old Cup, so the name passes to a new
    // agent while the old one is still going. The removal must take the old agent's entries and
    // leave the new one's.
    Run("AgentAddOnDestroyCallback('Cup', function(a) again = AgentCreate('Cup', 'prop.prop', {x = 7, y = 0, z = 0}) "
        "end) AgentDestroy('Cup')");
    Scene::UpdateAll();
    Run("function Listed(name) local n = 0 for _, v in pairs(SceneGetAgentNames('Room')) do "
        "if v == name then n = n + 1 end end return n end "
        "r = S(again ~= nil) .. S(AgentFind('Cup') == again) .. V(AgentGetPos('Cup')) .. Listed('Cup')");
    EXPECT_EQ(Global("r"), "truetrue7.00,0.00,0.001");
    EXPECT_EQ(Agent::GetAgentList().GetCount(), agents);
    ASSERT_NE(mRoom->FindAgentInfo("Cup"), nullptr);
    EXPECT_EQ(mRoom->FindAgentInfo("Cup")->mpAgent.Get(), Agent::FindAgent("Cup").Get());

    Run("AgentDestroy(AgentFind('Cup'))");
    Scene::UpdateAll();
    mCapture.Clear();
    Run("r = S(AgentExists('Cup')) .. Listed('Cup')");
    EXPECT_EQ(Global("r"), "false0");
    EXPECT_EQ(Agent::GetAgentList().GetCount(), agents - 1);
    // The charge for the agent has to go with it, or the limit would fill up as agents come and
    // go.
    EXPECT_EQ(ScriptManager::GetEngineObjectBytes(), uint64_t(agents - 1) * Agent::kScriptMemoryCharge);
    // And the name can be used again.
    Run("r = S(AgentCreate('Cup', 'prop.prop') == AgentFind('Cup'))");
    EXPECT_EQ(Global("r"), "true");
    EXPECT_EQ(ScriptErrors(""), 0u);
}

TEST_F(AgentScriptFunctionsTest, RestoreTakesThePartsItsSecondArgumentNames)
{
    struct RestoreCase {
        const char* mArguments;
        bool mPlace;
        bool mVisibility;
    };
    // Without a second argument both parts are restored. The numbers up to 1, the negative one
    // included, restore the place alone, and the larger ones tried, 2 and 7.5, the visibility
    // alone.
    const RestoreCase cases[] = {
        {"'Door'", true, true},   {"'Door', 0", true, false}, {"'Door', 1", true, false},
        {"'Door', -3", true, false}, {"'Door', 2", false, true}, {"'Door', 7.5", false, true},
    };
    for (const RestoreCase& c : cases) {
        Run("AgentSetPos('Door', {x = 4, y = 4, z = 4}) AgentHide('Door', true)");
        Run((std::string("AgentRestore(") + c.mArguments + ") r = V(AgentGetPos('Door')) .. " +
             "S(AgentIsHidden('Door'))")
                .c_str());
        const std::string place = c.mPlace ? "0.00,0.00,0.00" : "4.00,4.00,4.00";
        EXPECT_EQ(Global("r"), place + (c.mVisibility ? "false" : "true")) << c.mArguments;
    }
}

TEST_F(AgentScriptFunctionsTest, InsertAndDuplicate)
{
    // Spoon moves from the end to just before Door. An agent inserted before itself, and one that
    // does not exist, change nothing.
    Run("AgentInsert('Spoon', 'Door') AgentInsert('Cup', 'Cup') AgentInsert('Nobody', 'Door')");
    EXPECT_EQ(InfoOrder(*mRoom), (std::vector<std::string>{"Room", "Spoon", "Door", "Hand", "Cup"}));

    // Cup's local 0,0,2 below Hand's yaw of 90 points along +x, and Hand stands at 1,0,0, so its
    // world place is 3,0,0. The copy takes that world place and turn as its own and hangs on
    // nothing, which is why its local position and Cup's world position agree.
    Run("AgentSetPos('Hand', {x = 1, y = 0, z = 0}) AgentSetRot('Hand', {x = 0, y = 90, z = 0}) "
        "AgentSetPos('Cup', {x = 0, y = 0, z = 2}) AgentAttach('Cup', 'Hand', false) "
        "a = AgentDuplicate('Mug', 'Cup') "
        "r = V(AgentGetPos(a)) .. '|' .. V(AgentGetRot(a)) .. '|' .. S(AgentGetParent(a)) .. '|' .. "
        "V(AgentGetWorldPos('Cup'))");
    EXPECT_EQ(Global("r"), "3.00,0.00,0.00|0.00,90.00,0.00|nil|3.00,0.00,0.00");
    mCapture.Clear();
    Run("r = S(AgentDuplicate('Ghost', 'Nobody'))");
    EXPECT_EQ(Global("r"), "nil");
    EXPECT_EQ(ScriptErrors("Unable to create agent \"Ghost\""), 1u);
}

TEST_F(AgentScriptFunctionsTest, PositionsRotationsAndDirections)
{
    // A frame of a tenth of a second turns a speed of 90 degrees a second into 9 degrees a call.
    // Two calls reach 18 without arriving, giving false; a target about 5.01 degrees off is within
    // one step, so the turn ends on it and gives true.
    ScriptManager::SetFrameTime(0.1f);
    // AgentIncRot lets the length of its axis count: with length 2 the 90 degrees become
    // 2*atan(2*tan 45), about 126.87. In AgentGetAnglesTo the first result is the turn sideways,
    // the second the tilt, negative for a point above; the third argument raises the point looked
    // from, so a target at the same height gives 0. A missing agent gives zero angles and
    // distance, but nil for positions and rotations.
    RunCases({
        {"AgentSetRot('Door', {x = 30, y = 40, z = 0}) r = V(AgentGetRot('Door'))", "30.00,40.00,0.00", nullptr},
        {"AgentSetRot('Door', {x = 0, y = 40, z = 50}) r = V(AgentGetRot('Door'))", "-37.45,52.55,35.93", nullptr},
        {"AgentSetRot('Door', {x = 0, y = 0, z = 0}) AgentIncYRot('Door', 90) r = V(AgentGetForwardVec('Door'))", "1.00,0.00,0.00",
         nullptr},
        {"r = V(AgentGetRightVec('Cup'))", "-1.00,0.00,0.00", nullptr},
        {"AgentSetRot('Door', {x = 0, y = 0, z = 0}) AgentIncRot('Door', {x = 0, y = 2, z = 0}, 90) r = V(AgentGetRot('Door'))",
         "0.00,126.87,0.00", nullptr},
        {"AgentSetRot('Door', {x = 0, y = 0, z = 0}) AgentTurnTowards('Door', 90, {x = 0.01, y = 0, z = -5}) "
         "r = S(AgentTurnTowards('Door', 90, {x = 0.01, y = 0, z = -5})) .. V(AgentGetRot('Door'))",
         "false0.00,18.00,0.00", nullptr},
        {"AgentSetRot('Door', {x = 0, y = 0, z = 0}) r = S(AgentTurnTowards('Door', 90, {x = 0.437, y = 0, z = 4.981})) .. "
         "V(AgentGetRot('Door'))",
         "true0.00,5.01,0.00", nullptr},
        {"AgentSetRot('Door', {x = 0, y = 0, z = 0}) r = S(AgentTurnTowards('Door', 0, {x = 0, y = 0, z = 5})) .. "
         "S(AgentTurnTowards('Nobody', 90, {x = 1, y = 0, z = 0}))",
         "falsefalse", nullptr},
        {"a, b = AgentGetAnglesTo('Door', {x = 0, y = 0, z = 5}) r = F(a) .. ',' .. F(b)", "0.00,0.00", nullptr},
        {"a, b = AgentGetAnglesTo('Door', {x = 5, y = 0, z = 0}) r = F(a) .. ',' .. F(b)", "90.00,0.00", nullptr},
        {"a, b = AgentGetAnglesTo('Door', {x = 0, y = 5, z = 5}) r = F(a) .. ',' .. F(b)", "0.00,-45.00", nullptr},
        {"a, b = AgentGetAnglesTo('Door', {x = 0, y = 5, z = 5}, {x = 0, y = 5, z = 0}) r = F(a) .. ',' .. F(b)",
         "0.00,0.00", nullptr},
        {"a, b = AgentGetAnglesTo('Nobody', {x = 5, y = 0, z = 0}) r = F(a) .. ',' .. F(b)", "0.00,0.00", nullptr},
        {"r = F(AgentDistanceToAgent('Door', 'Nobody'))", "0.00", nullptr},
        {"AgentSetPos('Cup', {x = 3, y = 4, z = 0}) r = F(AgentDistanceToAgent('Door', 'Cup'))", "5.00", nullptr},
        {"r = V(AgentGetPos('Nobody')) .. V(AgentGetRot('Nobody')) .. V(AgentGetWorldRot('Nobody'))", "nilnilnil",
         nullptr},
        {"AgentSetPos('Nobody', {x = 1, y = 1, z = 1}) AgentSetPos('Door', true) r = V(AgentGetPos('Door'))",
         "0.00,0.00,0.00", "Vector3 parameter is not a string or lua table!"},
    });
}

TEST_F(AgentScriptFunctionsTest, WorldFramesAndCarriers)
{
    // Hand's yaw of 90 maps its local z to world x and its local x to world -z. Cup at world 1,2,3
    // is 0,2,3 away from Hand, so attaching it in place gives local -3,2,0. Setting its world
    // place to 2,0,0, one step along x from Hand, gives local 0,0,1. Raising Hand by 5 carries Cup
    // along with its local place unchanged. AgentLocalToWorld turns and moves, so 0,0,1 becomes
    // 2,5,0; AgentRotateToWorld only turns, so it becomes 1,0,0.
    RunCases({
        {"AgentSetPos('Hand', {x = 1, y = 0, z = 0}) AgentSetRot('Hand', {x = 0, y = 90, z = 0}) "
         "AgentSetPos('Cup', {x = 1, y = 2, z = 3}) AgentAttach('Cup', 'Hand') "
         "r = V(AgentGetWorldPos('Cup')) .. '|' .. V(AgentGetPos('Cup'))",
         "1.00,2.00,3.00|-3.00,2.00,0.00", nullptr},
        {"AgentSetWorldPos('Cup', {x = 2, y = 0, z = 0}) r = V(AgentGetWorldPos('Cup')) .. '|' .. V(AgentGetPos('Cup'))",
         "2.00,0.00,0.00|0.00,0.00,1.00", nullptr},
        {"AgentSetWorldRot('Cup', {x = 0, y = 0, z = 0}) r = V(AgentGetWorldRot('Cup')) .. '|' .. V(AgentGetRot('Cup'))",
         "0.00,0.00,0.00|0.00,-90.00,0.00", nullptr},
        {"r = V(AgentGetForwardVec('Hand', true)) .. '|' .. V(AgentGetForwardVec('Cup', true)) .. '|' .. "
         "V(AgentGetForwardVec('Cup', true, 1))",
         "1.00,0.00,0.00|0.00,0.00,1.00|-1.00,0.00,0.00", nullptr},
        {"AgentSetPos('Hand', {x = 1, y = 5, z = 0}) r = V(AgentGetWorldPos('Cup')) .. '|' .. V(AgentGetPos('Cup'))",
         "2.00,5.00,0.00|0.00,0.00,1.00", nullptr},
        {"r = V(AgentLocalToWorld('Hand', {x = 0, y = 0, z = 1})) .. '|' .. V(AgentWorldToLocal('Hand', "
         "{x = 2, y = 5, z = 0})) .. '|' .. V(AgentRotateToWorld('Hand', {x = 0, y = 0, z = 1})) .. '|' .. "
         "V(AgentRotateToLocal('Hand', {x = 1, y = 0, z = 0}))",
         "2.00,5.00,0.00|0.00,0.00,1.00|1.00,0.00,0.00|0.00,0.00,1.00", nullptr},
        {"AgentFacePos('Door', {x = 0, y = 0, z = -3}) r = V(AgentGetForwardVec('Door'))", "0.00,0.00,-1.00", nullptr},
    });
}

TEST_F(AgentScriptFunctionsTest, BoneNamesGoThroughTheSkeletonInstance)
{
    Ptr<Node> palm = AddPalm();
    ASSERT_TRUE(palm);
    palm->SetLocalPosition(Vector3(0, 1, 0));
    // An empty name or a value that is not a string means the agent's own node. An unknown bone
    // gives nil for positions but zeros for rotation, and setting a rotation on it leaves the
    // agent alone. The last case hangs Cup's node below Hand: being a child is not enough, since
    // names are looked up through the skeleton.
    RunCases({
        {"r = V(AgentGetPos('Hand', 'palm')) .. V(AgentGetPos('Hand', '')) .. V(AgentGetPos('Hand', 5))",
         "0.00,1.00,0.000.00,0.00,0.000.00,0.00,0.00", nullptr},
        {"AgentSetRot('Hand', {x = 0, y = 90, z = 0}, 'palm') r = V(AgentGetRot('Hand', 'palm')) .. V(AgentGetRot('Hand'))",
         "0.00,90.00,0.000.00,0.00,0.00", nullptr},
        {"AgentSetPos('Hand', {x = 1, y = 0, z = 0}) r = V(AgentGetWorldPos('Hand', 'palm'))", "1.00,1.00,0.00",
         nullptr},
        {"r = V(AgentGetPos('Hand', 'thumb'))", "nil", "Unable to find node named \"thumb\""},
        {"r = V(AgentGetWorldPos('Hand', 'thumb'))", "nil", "Unable to find node named \"thumb\""},
        {"r = V(AgentGetRot('Hand', 'thumb'))", "0.00,0.00,0.00", "Unable to find node named \"thumb\""},
        {"AgentSetRot('Hand', {x = 0, y = 45, z = 0}, 'thumb') r = V(AgentGetRot('Hand'))", "0.00,0.00,0.00",
         "Unable to find node named \"thumb\""},
        {"AgentAttach('Cup', 'Hand') r = V(AgentGetPos('Hand', 'Cup'))", "nil", "Unable to find node named \"Cup\""},
    });
}

// The cases work on one hierarchy that grows from case to case, so each reads what the ones before
// attached. AgentHide reaches the attached agents only with its third argument true; without a
// second argument it shows Hand and leaves Door hidden.
TEST_F(AgentScriptFunctionsTest, AttachmentAndHierarchy)
{
    Ptr<Node> palm = AddPalm();
    ASSERT_TRUE(palm);
    // palm belongs to Hand, so Hand's first child is reported as Hand itself while its
    // attachments, which leave out its own nodes, number 0. Attaching keeps the world place unless
    // the third argument is false: Cup at 1,0,0 below Hand at 0,0,1 gets local 1,0,-1, or keeps
    // local 1,0,0 and lands at 1,0,1. Later Door hangs on Spoon and Spoon on palm: children lists
    // the direct ones, Cup and Hand's palm, while attachments looks past palm to find Spoon.
    RunCases({
        {"r = S(AgentHasChild('Hand')) .. AgentGetName(AgentGetChild('Hand')) .. "
         "#AgentGetAttachments('Hand') .. S(AgentGetChild('Cup'))",
         "trueHand0nil", nullptr},
        {"AgentSetPos('Hand', {x = 0, y = 0, z = 1}) AgentSetPos('Cup', {x = 1, y = 0, z = 0}) "
         "AgentAttach('Cup', 'Hand') r = V(AgentGetWorldPos('Cup')) .. V(AgentGetPos('Cup'))",
         "1.00,0.00,0.001.00,0.00,-1.00", nullptr},
        {"AgentDetach('Cup') AgentAttach('Cup', 'Hand', false) r = V(AgentGetWorldPos('Cup'))", "1.00,0.00,1.00",
         nullptr},
        {"AgentAttachToNode('Spoon', 'Hand', 'palm') r = AgentGetName(AgentGetParent('Spoon')) .. "
         "S(AgentIsAncestor('Spoon', 'Hand'))",
         "Handtrue", nullptr},
        {"AgentAttachToNode('Door', 'Hand', 'thumb') r = S(AgentGetParent('Door'))", "nil",
         "Unable to attach to node \"thumb\""},
        {"AgentAttachToNode('Door', 'Spoon', 'Spoon') r = AgentGetName(AgentGetParent('Door')) .. "
         "S(AgentIsAncestor('Door', 'Hand')) .. S(AgentIsAncestor('Hand', 'Door')) .. "
         "S(AgentIsAncestor('Door', 'Nobody'))",
         "Spoontruefalsenil", nullptr},
        {"t = AgentGetChildren('Hand') r = #t .. AgentGetName(t[1]) .. AgentGetName(t[2])", "2CupHand", nullptr},
        {"t = AgentGetAttachments('Hand') r = #t .. AgentGetName(t[1]) .. AgentGetName(t[2])", "2CupSpoon", nullptr},
        {"r = #AgentGetAttachments('Door') .. S(AgentGetChildren('Door')) .. S(AgentGetParent('Hand'))",
         "0nilnil", nullptr},
        {"AgentHide('Hand', true, true) r = S(AgentIsHidden('Hand')) .. S(AgentIsHidden('Cup')) .. "
         "S(AgentIsHidden('Door'))",
         "truetruetrue", nullptr},
        {"AgentHide('Hand') r = S(AgentIsHidden('Hand')) .. S(AgentIsHidden('Door')) .. "
         "S(AgentIsHidden('Nobody'))",
         "falsetruenil", nullptr},
        {"AgentAttach('Hand', 'Door') r = S(AgentGetParent('Hand'))", "nil", "would hang below itself"},
        {"AgentAttach('Hand', 'Hand') r = S(AgentGetParent('Hand'))", "nil", "would hang below itself"},
        {"AgentAttachToNode('Hand', 'Hand', 'palm') r = S(AgentGetParent('Hand'))", "nil",
         "would hang below itself"},
        {"AgentDetach('Room', false) r = V(AgentGetPos('Room')) .. S(AgentGetParent('Room'))",
         "0.00,0.00,0.00nil", nullptr},
    });
}

TEST_F(AgentScriptFunctionsTest, ChildrenWithoutAnOwnerAreLeftOut)
{
    Agent& hand = Named("Hand");
    // A node without SetAgent: it hangs below Hand but belongs to no agent.
    Ptr<Node> loose = Node::Create();
    ASSERT_TRUE(loose);
    loose->AttachTo(hand.mpNode.Get(), false);
    Run("r = S(AgentGetChildren('Hand'))");
    EXPECT_EQ(Global("r"), "nil");  // the first child has no owner
    // Cup has an owner, so there is a table now; the loose node is skipped without leaving a gap,
    // and t[2] is nil.
    Run("AgentAttach('Cup', 'Hand') t = AgentGetChildren('Hand') r = #t .. AgentGetName(t[1]) .. S(t[2])");
    EXPECT_EQ(Global("r"), "1Cupnil");
    // Taken off Hand while the test still holds it, before the local Ptr lets go.
    loose->DetachFromParent(false);
}

} // namespace
} // namespace scenetest
