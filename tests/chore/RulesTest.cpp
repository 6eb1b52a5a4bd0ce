// Rules and logic groups: how conditions combine and actions change the game logic and agents,
// run-once rules across reloads and saves, the "rules" file with its repairs and damaged copies,
// copying rules, editing rule sets, and the rule script functions.
#include "RuleWriters.h"

#include "../scene/SceneFixture.h"

#include "chore/ChoreJoints.h"
#include "foundation/ConsoleCapture.h"
#include "joints/ScopedJoints.h"
#include "resources/SaveGame.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include "lua.h"
}

namespace ruletest {
namespace {

// Kept at namespace scope because the joint is a plain function without a pointer to the fixture.
// The fixture fills it on construction and empties it on destruction.
Handle<PropertySet> sGameLogic;

Handle<PropertySet> TestGameLogic()
{
    return sGameLogic;
}

// Gives each test a game logic set with a parent for defaults, and routes the chore library's
// request for that set to it. Rules made in a test therefore find this set without being told.
class RulesTest : public scenetest::SceneFixture {
protected:
    RulesTest()
    {
        // The parent must exist first, because the game logic set is created with it in its parent
        // list. Keys missing from the set itself are then answered by the parent.
        mLogicParent = MakeSet("logic_defaults.prop");
        sGameLogic = MakeSet("game_logic.prop", {mLogicParent});
        // The game's logic set is the dialogs' to keep; here it is the test's.
        mChoreJoints->GetGameLogic = &TestGameLogic;
        // Drops whatever the setup printed, since several tests compare the complete console
        // output.
        mCapture.Clear();
    }
    ~RulesTest() override
    {
        // This handle outlives the fixture, so leaving it filled would carry one test's set into
        // the next.
        sGameLogic = Handle<PropertySet>();
        mLogicParent = Handle<PropertySet>();
    }

    // Dereferences the handle without a check, so it may be called only while the fixture's set is
    // in place.
    PropertySet& Logic() { return *sGameLogic.GetObject(); }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            out.push_back(line.text);
        return out;
    }

    // Gives a key's value as text so that a missing key can be compared too: a bool becomes true
    // or false, a number its digits, and a missing key a dash. With own set, a value found only in
    // a parent also counts as missing.
    template <class T>
    static std::string Value(PropertySet& set, const char* key, bool own = false)
    {
        T value{};
        // GetKeyValue also looks into the parents, so a key of the set's own has to be tested for
        // separately beforehand.
        if (own && !set.ExistKey(Symbol(key), false))
            return "-";
        if (!set.GetKeyValue(Symbol(key), value))
            return "-";
        if constexpr (std::is_same_v<T, bool>)
            return value ? "true" : "false";
        else
            return std::to_string(value);
    }

    // The bytes of a rule set, written into the scratch folder under the name for the cache.
    void Store(const char* name, const Bytes& bytes)
    {
        std::ofstream out(mFolder.Host(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    Handle<PropertySet> mLogicParent;
    ScopedJoints<ChoreJoints> mChoreJoints;
};

// Each case builds one rule on freshly reset sets and executes it. It then compares the game
// logic's own Open, the effective Else and the whole console output.
TEST_F(RulesTest, ConditionsAndActionsFollowTheirOperatorsOnTheGameLogic)
{
    using Build = std::function<void(Rule&)>;
    struct Case {
        const char* mWhat;
        Build mBuild;
        const char* mOpen;  // the game logic's own "Open" afterwards ("-": none)
        const char* mElse;  // "Else" afterwards
        // The complete expected output, so an empty list means that executing the rule must print
        // nothing.
        std::vector<std::string> mLines;
    };
    const std::vector<std::string> executed = {"Executed Rule: \"R\""};
    // Open and Else exist as false in the parent set, so these actions have a key to act on and
    // the change lands in the game logic set itself.
    auto open = [](Rule& r) { Key(Item(r.mActions, LogicGroup::kGameLogicName), "Open", true); };
    auto otherwise = [](Rule& r) { Key(Item(r.mElse, LogicGroup::kGameLogicName), "Else", true); };
    const Case cases[] = {
        {"no conditions at all", [&](Rule& r) { open(r); }, "true", "false", executed},
        {"a key that holds",
         [&](Rule& r) {
             Key(Item(r.mConditions, LogicGroup::kGameLogicName), "Locked", false);
             open(r);
         },
         "true", "false", executed},
        {"a key the target lacks fails the item",
         [&](Rule& r) {
             // Nobody defines this key, so the condition fails although no value contradicts it.
             // The else group then runs, and that still counts as executing the rule.
             Key(Item(r.mConditions, LogicGroup::kGameLogicName), "Missing", true);
             open(r);
             otherwise(r);
         },
         "-", "true", executed},
        {"any: a missing item, then one that holds",
         [&](Rule& r) {
             r.mConditions.mOperator = LogicGroup::eAny;
             // No agent has this name, so the item fails even though Locked is false in the game
             // logic.
             Key(Item(r.mConditions, "Nobody"), "Locked", false);
             Key(Item(r.mConditions, LogicGroup::kGameLogicName), "Missing", true);
             // The map holds one item per key, so ZZ only provides another slot. The item's target
             // is its mName, which is pointed back at the game logic.
             LogicGroup::LogicItem& third = Item(r.mConditions, "ZZ");
             third.mName = LogicGroup::kGameLogicName;
             Key(third, "Locked", false);
             open(r);
         },
         "true", "false", executed},
        {"all: keys in one item combine by the operator",
         [&](Rule& r) {
             LogicGroup::LogicItem& item = Item(r.mConditions, LogicGroup::kGameLogicName);
             Key(item, "Locked", false);
             // Weather is rain. Locked holds and this key does not, and under the all operator
             // that makes the item false.
             Key(item, "Weather", String("sun"));
             open(r);
             otherwise(r);
         },
         "-", "true", executed},
        {"a negated key holds when the values differ",
         [&](Rule& r) {
             Key(Item(r.mConditions, LogicGroup::kGameLogicName), "Weather", String("sun"), true);
             open(r);
         },
         "true", "false", executed},
        {"a key of another type differs",
         [&](Rule& r) {
             // The stored Weather is a string and this value is a number. The mismatch counts as a
             // difference, not as an error, so the condition is false.
             Key(Item(r.mConditions, LogicGroup::kGameLogicName), "Weather", 3);
             open(r);
             otherwise(r);
         },
         "-", "true", executed},
        {"another operator keeps the last result",
         [&](Rule& r) {
             // With an operator that is neither all nor any, each result replaces the one before:
             // A is false, then B is true, so the group is true. The next case swaps the two and
             // ends false.
             r.mConditions.mOperator = 7;
             Item(r.mConditions, "A").mName = LogicGroup::kGameLogicName;
             Key(r.mConditions.mItems[String("A")], "Missing", true);
             Item(r.mConditions, "B").mName = LogicGroup::kGameLogicName;
             Key(r.mConditions.mItems[String("B")], "Locked", false);
             open(r);
         },
         "true", "false", executed},
        {"another operator keeps the last result, false",
         [&](Rule& r) {
             r.mConditions.mOperator = 7;
             Item(r.mConditions, "A").mName = LogicGroup::kGameLogicName;
             Key(r.mConditions.mItems[String("A")], "Locked", false);
             Item(r.mConditions, "B").mName = LogicGroup::kGameLogicName;
             Key(r.mConditions.mItems[String("B")], "Missing", true);
             open(r);
         },
         "-", "false", {}},
        {"an empty nested group counts false beside a true one",
         [&](Rule& r) {
             LogicGroup holds(LogicGroup::eAll, LogicGroup::eConditions);
             Key(Item(holds, LogicGroup::kGameLogicName), "Locked", false);
             // The empty group comes first and counts as false, so under the all operator the
             // group that holds cannot save the result and the else action runs.
             r.mConditions.mLogicGroups.AppendElement(LogicGroup(LogicGroup::eAll, LogicGroup::eConditions));
             r.mConditions.mLogicGroups.AppendElement(holds);
             open(r);
             otherwise(r);
         },
         "-", "true", executed},
        {"an action on a key nobody has changes nothing",
         [&](Rule& r) { Key(Item(r.mActions, LogicGroup::kGameLogicName), "Unknown", true); }, "-", "false",
         {}},
        {"actions already in place print nothing and stay active",
         [&](Rule& r) {
             // Locked is already false, so the action changes nothing. A run-once rule is used up
             // only by an execution that has an effect, so it stays active here.
             r.mFlags.Set(Rule::eRunOnce);
             Key(Item(r.mActions, LogicGroup::kGameLogicName), "Locked", false);
         },
         "-", "false", {}},
    };
    for (const Case& c : cases) {
        // Both sets are rebuilt for every case, because an Open or Else left by the previous case
        // would look like the result of this one.
        Logic().ClearKeys(false);
        Logic().SetKeyValue(Symbol("Locked"), false);
        Logic().SetKeyValue(Symbol("Weather"), String("rain"));
        mLogicParent->ClearKeys(false);
        // The defaults live in the parent only. That lets the own-key check tell an action that
        // ran, shown as true, from one that did not, shown as a dash.
        mLogicParent->SetKeyValue(Symbol("Open"), false);
        mLogicParent->SetKeyValue(Symbol("Else"), false);
        Rule rule;
        rule.mName = "R";
        c.mBuild(rule);
        // Comes after the build, when all items of the case exist and can be linked to the game
        // logic set.
        rule.SetLogicProps(sGameLogic);
        mCapture.Clear();
        rule.Execute();
        EXPECT_EQ(Value<bool>(Logic(), "Open", true), c.mOpen) << c.mWhat;
        // Read through the parent, so it shows false instead of a dash when the else action did
        // not run.
        EXPECT_EQ(Value<bool>(Logic(), "Else"), c.mElse) << c.mWhat;
        EXPECT_EQ(Texts(), c.mLines) << c.mWhat;
        EXPECT_EQ(Value<bool>(*mLogicParent, "Open"), "false") << "the parent keeps its value: " << c.mWhat;
        EXPECT_TRUE(rule.IsActive()) << c.mWhat;
    }
}

// An empty group means different things by position: at the top of a rule it stands for no
// conditions and holds, while inside a tree it is false.
TEST_F(RulesTest, AnEmptyTopGroupHoldsOnlyWithAGameLogicSet)
{
    Rule rule;
    // The new rule was given no set by hand and still tests true, so it must have obtained the
    // game logic through the joint.
    EXPECT_TRUE(rule.TestConditions());
    rule.SetLogicProps(Handle<PropertySet>());
    EXPECT_FALSE(rule.TestConditions()) << "no set, no conditions that hold";
    LogicGroup nested;
    nested.mLogicGroups.AppendElement(LogicGroup());
    // The group contains another group, but no items at any depth, and that counts as empty.
    EXPECT_TRUE(nested.IsEmpty());
    EXPECT_FALSE(nested.TestGroup(sGameLogic)) << "inside a tree an empty group is false";
    // The same group and set give the opposite answer here, because TestConditions applies the
    // rule for an empty top group before looking into the tree.
    EXPECT_TRUE(nested.TestConditions(sGameLogic));
}

TEST_F(RulesTest, RulesOnAnAgentTestAndSetItsProperties)
{
    Handle<PropertySet> lampClass = MakeSet("lamp.prop");
    lampClass->SetKeyValue(Symbol("Lit"), false);
    Ptr<Agent> lamp = MakeAgent("Lamp", {lampClass});
    Rules rules;
    FillFixtureRules(rules);
    // Lit is false only in the lamp's class set. The condition sees the inherited value, while the
    // action writes to the agent's own run-time properties and leaves the class as it was.
    rules.FindRule(String("LampOn"))->Execute();
    PropertySet& runtime = *lamp->GetRuntimeProps();
    EXPECT_EQ(Value<bool>(runtime, "Lit", true), "true") << "an inherited key gets a key of the agent's own";
    EXPECT_EQ(Value<bool>(*lampClass, "Lit"), "false");
    EXPECT_TRUE(mCapture.Contains("Executed Rule: \"LampOn\""));

    // Without the agent the condition cannot hold and nothing is set.
    Rule other = *rules.FindRule(String("LampOn"));
    other.mName = "Elsewhere";
    // Only the target name changes. The item stays in the map under Lamp, which shows that the
    // agent is looked up by mName and not by the map key.
    Item(other.mConditions, "Lamp").mName = "Nobody";
    Key(Item(other.mElse, LogicGroup::kGameLogicName), "NoLamp", true);
    // The key has to exist before the rule runs, because an action on a key that nobody has
    // changes nothing.
    Logic().SetKeyValue(Symbol("NoLamp"), false);
    other.Execute();
    EXPECT_EQ(Value<bool>(Logic(), "NoLamp"), "true");
}

// Follows the inactive state of a run-once rule through execution, a reload, a new game and a
// restored save. The state sits in a named run-time property set outside the rule file.
TEST_F(RulesTest, ARunOnceRuleRunsOnceAcrossReloadsAndSaves)
{
    Rules source;
    FillFixtureRules(source);
    Store("fixture.rules", WriteRules(source));
    Logic().SetKeyValue(Symbol("Door Locked"), false);
    Logic().SetKeyValue(Symbol("Door Open"), false);
    Logic().SetKeyValue(Symbol("Door Knocked"), false);

    Handle<Rules> handle(String("fixture.rules"));
    Rule* door = handle.GetObject() != nullptr ? handle->FindRule(String("OpenDoor")) : nullptr;
    ASSERT_NE(door, nullptr) << ::testing::PrintToString(Texts());
    // The set is named after the file's base name and the rule. The handle reports it in lower
    // case, although the rule itself is called OpenDoor.
    EXPECT_EQ(door->mhRuntimeProps.GetObjectName(), "fixture:  opendoor");
    mCapture.Clear();
    door->Execute();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Executed Rule: \"OpenDoor\"", "Setting Rule to Inactive: \"OpenDoor\""}));
    EXPECT_EQ(Value<bool>(Logic(), "Door Open"), "true");

    // Inactive, it neither tests true nor performs, its else group included.
    Logic().SetKeyValue(Symbol("Door Open"), false);
    mCapture.Clear();
    EXPECT_FALSE(door->TestConditions());
    door->Execute();
    // Calling the actions directly skips the conditions, so the inactive state has to be respected
    // here as well.
    door->PerformActions();
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Value<bool>(Logic(), "Door Open"), "false");
    EXPECT_EQ(Value<bool>(Logic(), "Door Knocked"), "false");

    // The state lives in the run-time set, not in the loaded rules.
    ASSERT_TRUE(handle.GetHandleObjectInfo()->Reload(String()));
    // The rule is looked up again because the reload reads the rules anew and the earlier pointer
    // may no longer be valid.
    EXPECT_FALSE(handle->FindRule(String("OpenDoor"))->IsActive()) << "reloading the file keeps it inactive";

    // A save holds the run-time set; a new game empties it; restoring the save brings it back.
    PropertySet& runtime = *handle->FindRule(String("OpenDoor"))->mhRuntimeProps.GetObject();
    // Written out before the run-time sets are emptied, while the set still records the rule as
    // inactive.
    const Bytes saved = actingtest::WriteObject(&runtime, GetMetaClassDescription<PropertySet>());
    SaveGame::ClearRuntimeProperties(false);
    ASSERT_TRUE(handle.GetHandleObjectInfo()->Reload(String()));
    Rule* fresh = handle->FindRule(String("OpenDoor"));
    EXPECT_TRUE(fresh->IsActive()) << "a new game starts it afresh";
    PropertySet& restored = *fresh->mhRuntimeProps.GetObject();
    // Removes the fresh state first, so what is found afterwards can come only from the saved
    // bytes.
    restored.ClearKeys(false);
    ASSERT_TRUE(actingtest::ReadObject(saved, &restored, GetMetaClassDescription<PropertySet>()));
    EXPECT_FALSE(fresh->IsActive()) << "the restored save carries the inactive state";
}

// Links to the game logic belong to the running game and not to the file: writing leaves them out
// and puts them back, and reading makes new ones. The reader also repairs groups that mix items
// with nested groups.
TEST_F(RulesTest, ReadingDropsGameLogicLinksRepairsGroupsAndAddsTheRunTimeKey)
{
    Rules source;
    FillFixtureRules(source);
    source.SetLogicProps(sGameLogic);
    ASSERT_EQ(Item(source.FindRule(String("OpenDoor"))->mConditions, LogicGroup::kGameLogicName).GetParentList().size(),
              1u);
    // The source is linked at this point, so the check after the write shows that the writer
    // restores the link it took away.
    const Bytes bytes = WriteRules(source);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(Item(source.FindRule(String("OpenDoor"))->mConditions, LogicGroup::kGameLogicName).GetParentList().size(),
              1u)
        << "writing links the item again";

    mCapture.Clear();
    Rules read;
    ASSERT_TRUE(ReadRules(bytes, read));
    // Of the four rules only Mixed has items beside a nested group, so exactly one repair line is
    // expected.
    EXPECT_EQ(Texts(), std::vector<std::string>{"Fixing conditions for rule named Mixed"});
    ASSERT_EQ(read.mRuleMap.size(), 4u);
    Rule& mixed = *read.FindRule(String("Mixed"));
    EXPECT_EQ(mixed.mConditions.mLogicGroups.GetSize(), 0);
    // The nested group targeted the game logic too, like the item beside it, so the repaired group
    // still has a single item.
    EXPECT_EQ(mixed.mConditions.mItems.size(), 1u);

    Rule& door = *read.FindRule(String("OpenDoor"));
    EXPECT_EQ(door.mAgentCategory, "Doors");
    EXPECT_TRUE(door.mFlags.Test(Rule::eRunOnce));
    EXPECT_EQ(Value<bool>(Item(door.mElse, LogicGroup::kGameLogicName), "Door Knocked"), "true");
    const PropertySet::ParentList& parents = Item(door.mConditions, LogicGroup::kGameLogicName).GetParentList();
    ASSERT_EQ(parents.size(), 1u);
    // The link leads to the set supplied by the joint, which shows that it was made while reading
    // and not taken from the file.
    EXPECT_EQ(parents.front().GetObject(), sGameLogic.GetObject());
    EXPECT_EQ(door.mhRuntimeProps.GetObjectName(), "test:  opendoor") << "the stream's base name";
    // Reading adds this key with false, so a rule that has not run yet starts out active.
    EXPECT_EQ(Value<bool>(*door.mhRuntimeProps.GetObject(), "Inactive"), "false");
    EXPECT_TRUE(read.FindRule(String("NotRaining"))->mConditions.mItems.begin()->second.mKeyNegateList.FindValue(
                    Symbol("Weather")) != nullptr);
    EXPECT_TRUE(read.mFlags.Test(Rules::eInactiveFlag));
}

// The folder and the last extension are cut from the file name, and the rule name loses its
// separators. For data/old.v2.rules and the rule a.b\c/d this gives old.v2 and abcd; the inner
// full stop of the file name stays.
TEST_F(RulesTest, RunTimeSetNamesLoseFullStopsAndSlashes)
{
    struct Case {
        const char* mFile;
        const char* mRule;
        const char* mName;
    } cases[] = {
        {"c:\\game\\demo.rules", "OpenDoor", "demo:  OpenDoor"},
        {"data/old.v2.rules", "a.b\\c/d", "old.v2:  abcd"},
        {"plain", "R", "plain:  R"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rule::RuntimePropsName(String(c.mFile), String(c.mRule)), String(c.mName)) << c.mFile;
}

// A rule set is read completely or not at all. After a failed read the map must be empty, so no
// caller can run half of a file.
TEST_F(RulesTest, DamagedFilesFailWholeWithoutAHalfReadSet)
{
    Rules source;
    FillFixtureRules(source);
    const Bytes bytes = WriteRules(source);
    ASSERT_FALSE(bytes.empty());
    // Tries every seventh length from zero up, always leaving off at least the last two bytes.
    for (size_t cut = 0; cut + 1 < bytes.size(); cut += 7) {
        Rules read;
        const Bytes shorter(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        EXPECT_FALSE(ReadRules(shorter, read)) << cut;
        EXPECT_TRUE(read.mRuleMap.empty()) << cut;
    }
    // Every count (names, items, groups, negate lists) patched huge fails the same way.
    for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
        Bytes patched = bytes;
        // The four bytes form 0x7FFFFFFF, the largest positive 32-bit number in little-endian
        // order. Trying every offset reaches each count without the test knowing the layout.
        patched[at] = 0xff;
        patched[at + 1] = 0xff;
        patched[at + 2] = 0xff;
        patched[at + 3] = 0x7f;
        Rules read;
        // A patch may land in a value or a text and leave the file readable, so success is
        // allowed. Only a failed read has to leave the map empty.
        if (!ReadRules(patched, read)) {
            EXPECT_TRUE(read.mRuleMap.empty()) << at;
        }
    }
}

TEST_F(RulesTest, ACopyKeepsEveryStoredMemberButNotTheRunTimeState)
{
    Rules rules;
    Rule& door = *rules.AddRule(String("OpenDoor"));
    FillDoorRule(door);
    // The door gets a run-time set and a script count by hand, so that the copy has something it
    // must not take over.
    door.mhRuntimeProps = SaveGame::GetRuntimeProperties(String("x:  OpenDoor"));
    door.mScriptRefs = 2;
    Rule copy;
    // Tests assignment to an existing rule; the copy constructor is tested separately at the end.
    copy = door;
    EXPECT_EQ(copy.mName, "OpenDoor");
    EXPECT_EQ(copy.mAgentCategory, "Doors");
    EXPECT_TRUE(copy.mFlags.Test(Rule::eRunOnce));
    EXPECT_EQ(Value<bool>(Item(copy.mElse, LogicGroup::kGameLogicName), "Door Knocked"), "true");
    EXPECT_EQ(Value<bool>(Item(copy.mConditions, LogicGroup::kGameLogicName), "Door Locked"), "false");
    EXPECT_TRUE(copy.mhRuntimeProps.IsEmpty());
    EXPECT_EQ(copy.mScriptRefs, 0);
    EXPECT_EQ(copy.mhLogicProps.GetObject(), sGameLogic.GetObject());
    const Rule constructed(door);
    EXPECT_EQ(constructed.mAgentCategory, "Doors");
    EXPECT_EQ(constructed.mElse.mItems.size(), 1u);
}

// Neither mistake is fatal: adding a name in use returns the rule already there, and removing an
// unknown one leaves the set alone. Each prints one line.
TEST_F(RulesTest, AddingAndRemovingRulesReportNamesInUseAndMissing)
{
    Rules rules;
    Rule* first = rules.AddRule(String("A"));
    EXPECT_EQ(rules.AddRule(String("A")), first);
    rules.RemoveRule(String("B"));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Rules::AddRule: A rule name \"A\" already exists.",
                                                  "Rules::RemoveRule: Rule named \"B\" does not exist."}));
    rules.RemoveRule(String("A"));
    EXPECT_TRUE(rules.mRuleMap.empty());

    // A new rule set starts with the inactive flag raised, so SetActive(true) clears a bit instead
    // of setting one.
    EXPECT_EQ(rules.mFlags.mFlags, 0x1);
    rules.SetActive(true);
    EXPECT_EQ(rules.mFlags.mFlags, 0x0);
    // An unrelated flag is raised to show that it survives: 0x40 together with the inactive flag
    // 0x1 gives 0x41.
    rules.mFlags.Set(0x40);
    rules.SetActive(false);
    EXPECT_EQ(rules.mFlags.mFlags, 0x41) << "only flag 0x1 moves";
}

// Drives the rules through Lua, including calls with missing or unsuitable arguments, which must
// do nothing harmful and leave the test running.
TEST_F(RulesTest, ScriptsRunRuleSetsAndSingleRules)
{
    Rules source;
    FillFixtureRules(source);
    Store("fixture.rules", WriteRules(source));
    // The door is locked this time, so the condition fails and the script's call has to reach the
    // else action that knocks.
    Logic().SetKeyValue(Symbol("Door Locked"), true);
    Logic().SetKeyValue(Symbol("Door Open"), false);
    Logic().SetKeyValue(Symbol("Door Knocked"), false);
    StartScripts();

    Run("RulesExecute('fixture.lua')");
    EXPECT_EQ(Value<bool>(Logic(), "Door Knocked"), "true") << "another extension is replaced by \"rules\"";
    Handle<Rules> loaded(String("fixture.rules"));
    // The name is given without an extension, and the change still shows in the set held by the
    // handle to fixture.rules.
    Run("RulesSetActive('fixture', true)");
    EXPECT_FALSE(loaded->mFlags.Test(Rules::eInactiveFlag));
    Run("RulesSetActive('fixture', false)");
    EXPECT_TRUE(loaded->mFlags.Test(Rules::eInactiveFlag));

    // Neither call passes a rule, once by omission and once with a number, and both answer true,
    // just as a rule without conditions would.
    Run("t = RuleTestCondition() u = RuleTestCondition(12)");
    EXPECT_EQ(Global("t"), "true") << "no rule tests true";
    EXPECT_EQ(Global("u"), "true");
    mCapture.Clear();
    // A missing file and missing arguments execute nothing, which the empty count of execution
    // lines confirms.
    Run("RulesExecute('missing') RuleExecute() RulePerformActions()");
    EXPECT_EQ(mCapture.Count("Executed Rule"), 0);
}

// A rule's script value belongs to the collector once pushed (type flag 0x800): when the rule goes
// first, the value no longer names it, and collecting the value later touches nothing freed.
TEST_F(RulesTest, AScriptValueThatOutlivesItsRuleNoLongerNamesIt)
{
    StartScripts();
    lua_State* L = ScriptManager::GetLuaState();
    ASSERT_NE(L, nullptr);
    // Allocated separately so that it can be deleted in the middle of the test, while Lua still
    // holds a value for it.
    auto* rule = new Rule();
    Ptr<ScriptObject> record = ScriptObject::GetForObject(rule, GetMetaClassDescription<Rule>());
    ASSERT_TRUE(record);
    EXPECT_EQ(rule->mScriptRefs, 1);
    record->Push(L, false);
    // Takes the value off the stack and keeps it reachable as a global, so it cannot be collected
    // before the rule is deleted.
    lua_setglobal(L, "heldRule");
    EXPECT_EQ(record->mpObject, rule);
    delete rule;
    // Deleting the rule has to clear the record's pointer. The record itself lives on, held by the
    // Ptr here and by the Lua value.
    EXPECT_EQ(record->mpObject, nullptr);
    Run("heldRule = nil");
    // Forces a full collection now, so that the clean-up of the value runs inside this test, after
    // its rule has gone.
    lua_gc(L, LUA_GCCOLLECT, 0);
}

} // namespace
} // namespace ruletest
