#include "dialog/DialogRuleLinks.h"

#include "chore/ActingCommandSequence.h"
#include "foundation/MapText.h"
#include "chore/Rule.h"
#include "dialog/graph/DlgGraphSeams.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph_runtime/DlgRuntimeSeams.h"
#include "dialog/scripted/DialogSeams.h"
#include "language/LanguageSeams.h"
#include "resources/PropertySet.h"

namespace {

Handle<PropertySet> CurrentGameLogic()
{
    return GetGameLogicProps();
}

MetaClassDescription* RuleDescription()
{
    return GetMetaClassDescription<Rule>();
}

bool IsRuleEmpty(const Rule& rule)
{
    return rule.IsEmpty();
}

void AssignRule(Rule& to, const Rule& from)
{
    to = from;
}

// A visibility rule tests the game logic and carries its own flag bits: 0x2 off, 0x4 on.
void PrepareVisibilityRule(Rule& rule)
{
    rule.SetLogicProps(GetGameLogicProps());
    rule.mFlags.Clear(0x2);
    rule.mFlags.Set(0x4);
}

bool ParseForGraph(const String& command, const String& speaker)
{
    ActingCommandSequence sequence;
    return sequence.Parse(command, speaker);
}

bool ParseForElements(const String& command, const String& speaker, ActingCommandParse& out)
{
    ActingCommandSequence sequence;
    const bool parsed = sequence.Parse(command, speaker);
    out.mMode = sequence.mChannel;
    out.mKind = sequence.mCommandType == ActingCommandSequence::eStop    ? 1
                : sequence.mCommandType == ActingCommandSequence::ePause ? 2
                                                                         : 0;
    out.mbHasPauseTime = MapText::GetFloat(sequence.mParams, String("pausetime"), out.mPauseTime);
    return parsed;
}

} // namespace

namespace DialogRuleLinks {

void Install()
{
    Rule::SetGameLogicSource(&CurrentGameLogic);

    DlgGraphSeams& graph = GetDlgGraphSeams();
    graph.mpGetRuleDescription = &RuleDescription;
    graph.mpIsRuleEmpty = &IsRuleEmpty;
    graph.mpPrepareVisibilityRule = &PrepareVisibilityRule;
    graph.mpParseActingCommand = &ParseForGraph;

    GetDlgRuntimeSeams().mpTestRuleConditions = [](Rule& rule) { return rule.TestConditions(); };
    GetDlgRuntimeSeams().mpPerformRuleActions = [](Rule& rule) { rule.PerformActions(); };

    DialogElementSeams& elements = DialogElementSeams::Get();
    elements.GetRuleDescription = &RuleDescription;
    elements.IsRuleEmpty = &IsRuleEmpty;
    elements.AssignRule = &AssignRule;
    elements.PrepareElementRule = [](Rule& rule) {
        rule.mFlags = Flags(0x4);
        rule.SetLogicProps(GetGameLogicProps());
    };
    elements.TestRuleConditions = [](Rule& rule) { return rule.TestConditions(); };
    elements.PerformRuleActions = [](Rule& rule) { rule.PerformActions(); };
    elements.SetRuleName = [](Rule& rule, const String& name) { rule.mName = name; };
    elements.ParseActingCommand = &ParseForElements;

    LanguageSeams& language = LanguageSeams::Get();
    language.ParseActingCommandChannel = [](const String& command, const String& speaker) {
        ActingCommandSequence sequence;
        sequence.Parse(command, speaker);
        return int(sequence.mChannel);
    };
    language.ParseActingLineLength = [](const String& command, const String& speaker, float& seconds) {
        ActingCommandSequence sequence;
        if (!sequence.Parse(command, speaker) || sequence.mCommandType != ActingCommandSequence::eSilent)
            return false;
        seconds = 0.0f;
        MapText::GetFloat(sequence.mParams, String("linelength"), seconds);
        return true;
    };
}

} // namespace DialogRuleLinks
