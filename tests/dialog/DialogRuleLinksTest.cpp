// The rules and the acting-command parser the dialog code uses: a visibility rule tests the
// game-logic set the dialogs own, keeps its whole rule through copies, and line commands parse for
// scripted dialogs and the language code.
#include "DialogTest.h"

#include "chore/Rule.h"
#include "dialog/DialogRuleLinks.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgVisibilityConditions.h"
#include "dialog/scripted/DialogLine.h"
#include "language/LanguageJoints.h"
#include "meta/MetaIntrinsicTypes.h"
#include "services/EngineWiring.h"

namespace dlgtest {
namespace {

class DialogRuleLinksTest : public DialogTest {
protected:
    DialogRuleLinksTest()
    {
        JointWiring::Fill();
        LoadRuntimeGameLogicProps();
    }
    ~DialogRuleLinksTest() override
    {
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
    EXPECT_EQ(DialogRuleLinks::CurrentGameLogic().GetObject(), logic) << "what new rules of the chores take";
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
    const struct {
        const char* command;
        bool parsed;
        int mode, kind;
        bool hasPauseTime;
        float pauseTime;
    } cases[] = {
        {"look at cam", true, 1, 0, false, 0.0f},
        {"look", false, 1, 0, false, 0.0f},
        {"pause 2.5", true, 3, 2, true, 2.5f},
        {"immediately", true, 3, 2, true, 0.0f},
        {"stop act", true, 0, 1, false, 0.0f},
        {"dance", false, 3, 0, false, 0.0f},
    };
    for (const auto& c : cases) {
        ActingCommandParse out;
        EXPECT_EQ(DialogLine::ParseActingCommand(String(c.command), String(), out), c.parsed) << c.command;
        EXPECT_EQ(out.mMode, c.mode) << c.command;
        EXPECT_EQ(out.mKind, c.kind) << c.command;
        EXPECT_EQ(out.mbHasPauseTime, c.hasPauseTime) << c.command;
        if (c.hasPauseTime) {
            EXPECT_FLOAT_EQ(out.mPauseTime, c.pauseTime) << c.command;
        }
    }

    EXPECT_EQ(LanguageJoints::Get().ParseActingCommandChannel(String("stop look"), String()), 1);
    EXPECT_EQ(LanguageJoints::Get().ParseActingCommandChannel(String("dance"), String()), 3);
    float seconds = -1.0f;
    EXPECT_TRUE(LanguageJoints::Get().ParseActingLineLength(String("s 3"), String(), seconds));
    EXPECT_FLOAT_EQ(seconds, 3.0f);
    EXPECT_FALSE(LanguageJoints::Get().ParseActingLineLength(String("pause 3"), String(), seconds));
}

} // namespace
} // namespace dlgtest
