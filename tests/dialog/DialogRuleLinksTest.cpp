// The real rules and acting-command parser behind the dialog code's seams: a visibility rule tests
// the game-logic set, keeps its whole rule through copies, and line commands parse for graphs,
// scripted dialogs and the language code.
#include "DialogTest.h"

#include "chore/Rule.h"
#include "dialog/DialogRuleLinks.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgVisibilityConditions.h"
#include "dialog/graph_runtime/DlgRuntimeSeams.h"
#include "dialog/scripted/DialogSeams.h"
#include "language/LanguageSeams.h"
#include "meta/MetaIntrinsicTypes.h"

namespace dlgtest {
namespace {

class DialogRuleLinksTest : public DialogTest {
protected:
    DialogRuleLinksTest()
    {
        DialogRuleLinks::Install();
        LoadRuntimeGameLogicProps();
    }
    ~DialogRuleLinksTest() override
    {
        Rule::SetGameLogicSource(nullptr);
        ResetDialogElementSeams();
        ResetLanguageSeams();
        ResetDlgRuntimeSeams();
        ReleaseGameLogicProps();
    }
};

LogicGroup::LogicItem& GameLogicItem(LogicGroup& group)
{
    LogicGroup::LogicItem& item = group.mItems[String(LogicGroup::kGameLogicName)];
    item.mName = LogicGroup::kGameLogicName;
    return item;
}

TEST_F(DialogRuleLinksTest, AVisibilityRuleTestsTheGameLogicSet)
{
    PropertySet* logic = GetGameLogicProps().GetObject();
    ASSERT_NE(logic, nullptr);
    logic->SetKeyValue(Symbol("Door Open"), true);
    DlgVisibilityConditions vis;
    Rule* rule = vis.GetRule();
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->mhLogicProps.GetObject(), logic);
    EXPECT_EQ(rule->mFlags.mFlags, 0x5) << "0x2 cleared, 0x4 set";
    EXPECT_FALSE(vis.HasRule(true)) << "empty until it has conditions";
    GameLogicItem(rule->mConditions).SetKeyValue(Symbol("Door Open"), true);
    rule->SetLogicProps(GetGameLogicProps());
    EXPECT_TRUE(vis.HasRule(true));
    EXPECT_TRUE(rule->TestConditions());
    logic->SetKeyValue(Symbol("Door Open"), false);
    EXPECT_FALSE(rule->TestConditions());

    // A running graph's rule conditions test the same rule.
    auto runtimeTest = GetDlgRuntimeSeams().mpTestRuleConditions;
    ASSERT_NE(runtimeTest, nullptr);
    EXPECT_FALSE(runtimeTest(*rule));
    logic->SetKeyValue(Symbol("Door Open"), true);
    EXPECT_TRUE(runtimeTest(*rule));
    logic->SetKeyValue(Symbol("Door Open"), false);

    // A copy of the conditions carries the whole rule and tests the same set.
    rule->mAgentCategory = "Doors";
    GameLogicItem(rule->mElse).SetKeyValue(Symbol("Knocked"), true);
    DlgVisibilityConditions copy;
    copy = vis;
    ASSERT_NE(copy.mpRule, nullptr);
    EXPECT_EQ(copy.mpRule->mAgentCategory, "Doors");
    EXPECT_EQ(copy.mpRule->mElse.mItems.size(), 1u);
    logic->SetKeyValue(Symbol("Door Open"), true);
    EXPECT_TRUE(copy.mpRule->TestConditions());

    // The stored form keeps the rule, linked again to the game logic when read.
    const Bytes bytes = Write(vis);
    ASSERT_FALSE(bytes.empty());
    DlgVisibilityConditions read;
    ASSERT_TRUE(Read(bytes, read));
    ASSERT_NE(read.mpRule, nullptr);
    EXPECT_EQ(read.mpRule->mAgentCategory, "Doors");
    EXPECT_TRUE(read.mpRule->TestConditions());
}

TEST_F(DialogRuleLinksTest, LineCommandsParseForGraphsElementsAndLanguage)
{
    ASSERT_NE(GetDlgGraphSeams().mpParseActingCommand, nullptr);
    EXPECT_TRUE(GetDlgGraphSeams().mpParseActingCommand(String("look at cam"), String()));
    EXPECT_FALSE(GetDlgGraphSeams().mpParseActingCommand(String("look"), String()));

    ActingCommandParse out;
    EXPECT_TRUE(DialogElementSeams::Get().ParseActingCommand(String("pause 2.5"), String(), out));
    EXPECT_EQ(out.mKind, 2);
    EXPECT_TRUE(out.mbHasPauseTime);
    EXPECT_FLOAT_EQ(out.mPauseTime, 2.5f);
    EXPECT_TRUE(DialogElementSeams::Get().ParseActingCommand(String("stop act"), String(), out));
    EXPECT_EQ(out.mKind, 1);
    EXPECT_EQ(out.mMode, 0);
    EXPECT_FALSE(out.mbHasPauseTime);

    EXPECT_EQ(LanguageSeams::Get().ParseActingCommandChannel(String("stop look"), String()), 1);
    EXPECT_EQ(LanguageSeams::Get().ParseActingCommandChannel(String("dance"), String()), 3);
    float seconds = -1.0f;
    EXPECT_TRUE(LanguageSeams::Get().ParseActingLineLength(String("s 3"), String(), seconds));
    EXPECT_FLOAT_EQ(seconds, 3.0f);
    EXPECT_FALSE(LanguageSeams::Get().ParseActingLineLength(String("pause 3"), String(), seconds));
}

} // namespace
} // namespace dlgtest
