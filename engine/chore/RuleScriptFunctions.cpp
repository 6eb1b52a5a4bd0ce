// The rule script functions: running rule sets and single rules, testing a rule's conditions and
// marking a rule set active or not.
#include "chore/Rule.h"
#include "chore/Rules.h"
#include "resources/HandleObjectInfo.h"
#include "script/ScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

// The rule a script value stands for: a rule's own script object, or that of a resource entry
// holding a rule. Anything else is no rule; an entry of another type is reported.
Rule* RuleArg(lua_State* L, int index)
{
    ScriptObject* record = ScriptManager::ToScriptObject(L, index);
    if (record == nullptr || record->mpObject == nullptr)
        return nullptr;
    MetaClassDescription* ruleType = GetMetaClassDescription<Rule>();
    if (record->mpObjectDescription == ruleType)
        return static_cast<Rule*>(record->mpObject);
    if (record->mpObjectDescription == ScriptCacheLinks::GetEntryDescription()) {
        auto* entry = static_cast<HandleObjectInfo*>(record->mpObject);
        if (entry->GetClassDescription() == ruleType)
            return static_cast<Rule*>(entry->GetObjectLoading());
    }
    ScriptObject::ReportWrongType();
    return nullptr;
}

// RulesSetActive(rules, active) → nothing; activates or deactivates the rule set.
int LuaRulesSetActive(lua_State* L)
{
    const Handle<Rules> rules = ScriptManager::ToHandle<Rules>(L, 1);
    const bool active = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (Rules* set = rules.GetObject())
        set->SetActive(active);
    return 0;
}

// RulesExecute(rules) → nothing; executes every rule of the set.
int LuaRulesExecute(lua_State* L)
{
    const Handle<Rules> rules = ScriptManager::ToHandle<Rules>(L, 1);
    lua_settop(L, 0);
    if (Rules* set = rules.GetObject())
        set->ExecuteAll();
    return 0;
}

// RuleExecute(rule) → nothing; tests the rule's conditions and performs its actions when they hold.
int LuaRuleExecute(lua_State* L)
{
    Rule* rule = RuleArg(L, 1);
    lua_settop(L, 0);
    if (rule != nullptr)
        rule->Execute();
    return 0;
}

// RuleTestCondition(rule) → true when the rule's conditions hold (true for a non-rule).
int LuaRuleTestCondition(lua_State* L)
{
    Rule* rule = RuleArg(L, 1);
    lua_settop(L, 0);
    return ScriptReturnBool(L, rule == nullptr || rule->TestConditions());
}

// RulePerformActions(rule) → nothing; performs the rule's actions without testing.
int LuaRulePerformActions(lua_State* L)
{
    Rule* rule = RuleArg(L, 1);
    lua_settop(L, 0);
    if (rule != nullptr)
        rule->PerformActions();
    return 0;
}

ScriptFunctionGroup sRuleGroup;
ScriptRegistration sSetActive(sRuleGroup, LuaRulesSetActive, "RulesSetActive");
ScriptRegistration sExecuteAll(sRuleGroup, LuaRulesExecute, "RulesExecute");
ScriptRegistration sExecute(sRuleGroup, LuaRuleExecute, "RuleExecute");
ScriptRegistration sTestCondition(sRuleGroup, LuaRuleTestCondition, "RuleTestCondition");
ScriptRegistration sPerformActions(sRuleGroup, LuaRulePerformActions, "RulePerformActions");

} // namespace
