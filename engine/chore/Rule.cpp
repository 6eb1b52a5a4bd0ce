/*
 * Runs one rule of the game logic and takes care of copying it, storing it and counting the
 * scripts that hold it. Execute tests the conditions and picks a group; both groups go through
 * Perform, which handles inactive rules, console lines and run-once rules. The inactive state
 * lives in a runtime property set that is fetched when the rule is read, not in the rule itself,
 * and a rule without that set counts as active. SetLogicProps must follow construction, copying
 * and serialization, because the groups hold the logic set too.
 */
#include "chore/Rule.h"

#include "chore/ChoreJoints.h"

#include "script/ScriptObject.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"

// The state of run-once rules is stored under this key, so changing it would make rules that
// already ran count as active again.
const char* const Rule::kInactiveKey = "Inactive";

namespace {

// Type operations 18 and 19: scripts holding the rule.
int ScriptLock(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    if (object == nullptr)
        return eMetaOp_Fail;
    // The count does not keep the rule alive; the destructor reads it to learn whether script
    // values still refer to the rule.
    ++static_cast<Rule*>(object)->mScriptRefs;
    return eMetaOp_Succeed;
}

int ScriptUnlock(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    if (object == nullptr)
        return eMetaOp_Fail;
    --static_cast<Rule*>(object)->mScriptRefs;
    return eMetaOp_Succeed;
}

void RegisterRuleTypes()
{
    GetMetaClassDescription<Rule>();
    GetMetaClassDescription<Handle<Rule>>();
}

MetaTypeRegistration sRuleTypes(MetaTypeGroup::Resources, &RegisterRuleTypes);

} // namespace

Handle<PropertySet> Rule::GetCurrentGameLogicProps() { return ChoreJoints::Get().GetGameLogic(); }

Rule::Rule()
{
    SetLogicProps(GetCurrentGameLogicProps());
}

// The members first take their defaults, so the copy starts with no script references and no
// runtime set. A copy of an inactive rule is therefore active.
Rule::Rule(const Rule& source)
{
    *this = source;
}

Rule::~Rule()
{
    if (mScriptRefs != 0)
        ScriptObject::ForgetObject(this);
}

Rule& Rule::operator=(const Rule& source)
{
    if (this == &source)
        return *this;
    mName = source.mName;
    mAgentCategory = source.mAgentCategory;
    mFlags = source.mFlags;
    mConditions = source.mConditions;
    mActions = source.mActions;
    mElse = source.mElse;
    // The copied items carry no parents: the logic set links them again.
    SetLogicProps(source.mhLogicProps);
    return *this;
}

void Rule::SetLogicProps(const Handle<PropertySet>& logicProps)
{
    mhLogicProps = logicProps;
    mConditions.SetLogicProps(logicProps);
    mActions.SetLogicProps(logicProps);
}

bool Rule::IsActive()
{
    PropertySet* runtime = mhRuntimeProps.GetObject();
    if (runtime == nullptr)
        return true;
    bool inactive = false;
    // A missing key leaves the rule active; only a stored true makes it inactive.
    return !(runtime->GetKeyValue(Symbol(kInactiveKey), inactive) && inactive);
}

void Rule::SetInactive()
{
    // Without a runtime set there is nowhere to keep the state, so a run-once rule that was not
    // read from a file can run again and again.
    if (PropertySet* runtime = mhRuntimeProps.GetObject())
        runtime->SetKeyValue(Symbol(kInactiveKey), true);
}

bool Rule::TestConditions()
{
    // An inactive rule answers false without looking at its conditions, so the caller cannot tell
    // it from one whose conditions fail.
    if (!IsActive())
        return false;
    return mConditions.TestConditions(mhLogicProps);
}

void Rule::Perform(LogicGroup& group)
{
    if (!IsActive())
        return;
    // A false result means the run had no effect: nothing is logged, and a run-once rule stays
    // active for a later try.
    if (!group.PerformActions(mhLogicProps))
        return;
    // A rule without a name is a dialog's set or clear: a detail line in the author's words.
    if (mName.Empty()) {
        ConsoleLine(kConsoleDetail, nullptr) << "Dialog: a set or clear changed the game logic";
        if (mFlags.Test(eRunOnce))
            SetInactive();
        return;
    }
    ConsoleLine(0, nullptr) << "Executed Rule: \"" << mName << "\"";
    if (mFlags.Test(eRunOnce)) {
        SetInactive();
        ConsoleLine(0, nullptr) << "Setting Rule to Inactive: \"" << mName << "\"";
    }
}

void Rule::PerformActions()
{
    Perform(mActions);
}

void Rule::PerformElse()
{
    Perform(mElse);
}

void Rule::Execute()
{
    // An inactive rule also lands in the else branch, but Perform returns at once there, so
    // neither group runs. An else group that takes effect uses up a run-once rule just as the
    // actions do.
    if (IsActive() && mConditions.TestConditions(mhLogicProps))
        PerformActions();
    else
        PerformElse();
}

bool Rule::IsEmpty() const
{
    return mActions.IsEmpty() && mConditions.IsEmpty();
}

void Rule::Clear()
{
    mConditions.Clear();
    mActions.Clear();
}

// Only the last extension is cut, and dots and slashes leave the rule's name: "door.rules" with
// "Open/Door" gives "door:  OpenDoor". Rules whose file and rule names reduce to the same text
// share one runtime set and so one inactive state.
String Rule::RuntimePropsName(const String& fileName, const String& ruleName)
{
    String name = fileName.FileName();
    const uint32_t dot = name.RFind('.');
    if (dot != String::npos)
        name.Erase(dot);
    name.Append(":  ");
    String rule = ruleName;
    rule.RemoveChars(String(".\\/"));
    name.Append(rule);
    return name;
}

int Rule::MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                  void* userData)
{
    auto* rule = static_cast<Rule*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (rule == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    // The groups are detached only for the default pass; both ways out below link them to the
    // current logic set again.
    rule->mConditions.DetachLogicProps();
    rule->mActions.DetachLogicProps();
    int result = Meta::MetaOperation_SerializeDefault(object, description, member, userData);
    const bool reading = stream->GetMode() == MetaStream::eMode_Read;
    // Only a failed read leaves here. A failed write still goes through the steps below, so the
    // groups are linked again before its result is returned.
    if (reading && (result == eMetaOp_Fail || stream->IsFailed())) {
        // A rule read in part is no rule; whoever reads it throws it away.
        rule->SetLogicProps(GetCurrentGameLogicProps());
        return eMetaOp_Fail;
    }
    bool changed = false;
    rule->mConditions.Repair(changed);
    if (changed)
        ConsoleLine(0, nullptr) << "Fixing conditions for rule named " << rule->mName;
    // Reset so that a fix to the conditions is not reported for the actions as well.
    changed = false;
    rule->mActions.Repair(changed);
    if (changed)
        ConsoleLine(0, nullptr) << "Fixing actions for rule named " << rule->mName;
    if (reading) {
        // This has to wait until the default pass has read the rule's name, which is part of the
        // set's name.
        rule->mhRuntimeProps = SaveGame::GetRuntimeProperties(RuntimePropsName(stream->GetFileName(), rule->mName));
        if (PropertySet* runtime = rule->mhRuntimeProps.GetObject()) {
            // Written only when absent: a true left by an earlier run must survive reading the
            // file again.
            if (!runtime->ExistKey(Symbol(kInactiveKey), true))
                runtime->SetKeyValue(Symbol(kInactiveKey), false);
        }
    }
    rule->SetLogicProps(GetCurrentGameLogicProps());
    return result;
}

void MetaType<Rule>::InitMetaDescription(MetaClassDescription& d)
{
    // 0x800: a pushed rule's script value belongs to the collector; the rule forgets it when it
    // goes (see the destructor).
    d.mFlags |= 0x804;
    // Only these six are stored, in this order. The logic set, the runtime set and the script
    // count are run-time state and have no description here.
    static MetaMemberDescription sMembers[6];
    Meta::InitMember(sMembers[0], "mName", Meta::OffsetInStorage(&Rule::mName), 0, &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[1], "mFlags", Meta::OffsetInStorage(&Rule::mFlags), 0, &GetMetaClassDescription<Flags>);
    Meta::InitMember(sMembers[2], "mConditions", Meta::OffsetInStorage(&Rule::mConditions), 0,
                     &GetMetaClassDescription<LogicGroup>);
    Meta::InitMember(sMembers[3], "mActions", Meta::OffsetInStorage(&Rule::mActions), 0, &GetMetaClassDescription<LogicGroup>);
    Meta::InitMember(sMembers[4], "mElse", Meta::OffsetInStorage(&Rule::mElse), 0, &GetMetaClassDescription<LogicGroup>);
    Meta::InitMember(sMembers[5], "mAgentCategory", Meta::OffsetInStorage(&Rule::mAgentCategory), 0,
                     &GetMetaClassDescription<String>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &Rule::MetaOperation_Serialize, nullptr},
        {eMetaOp_ScriptLock, &ScriptLock, nullptr},
        {eMetaOp_ScriptUnlock, &ScriptUnlock, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
