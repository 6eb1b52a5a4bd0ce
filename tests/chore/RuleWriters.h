#pragma once
// Rule sets made with the engine's own classes and written by their own serializer: a run-once
// rule, a group holding both items and nested groups, a negated key, an else group and a rule on
// an agent. Header-only, so that the fuzz seed writer and the benchmark use them too.

#include "ActingWriters.h"

#include "chore/Rule.h"
#include "chore/Rules.h"
#include "meta/MetaIntrinsicTypes.h"

#include <initializer_list>
#include <utility>

namespace ruletest {

using streamtest::Bytes;

// The item of the group targeting name, made when missing.
inline LogicGroup::LogicItem& Item(LogicGroup& group, const char* target)
{
    LogicGroup::LogicItem& item = group.mItems[String(target)];
    item.mName = target;
    return item;
}

template <class T>
inline void Key(LogicGroup::LogicItem& item, const char* key, const T& value, bool negated = false)
{
    item.SetKeyValue(Symbol(key), value);
    if (negated)
        item.mKeyNegateList[Symbol(key)] = true;
}

// "OpenDoor", run once: "Door Locked" false opens the door, else the door is knocked on.
inline void FillDoorRule(Rule& rule)
{
    rule.mFlags.Set(Rule::eRunOnce);
    Key(Item(rule.mConditions, LogicGroup::kGameLogicName), "Door Locked", false);
    Key(Item(rule.mActions, LogicGroup::kGameLogicName), "Door Open", true);
    Key(Item(rule.mElse, LogicGroup::kGameLogicName), "Door Knocked", true);
    rule.mAgentCategory = "Doors";
}

// Every fixture rule in one set: the door; "Mixed" whose conditions hold items beside a nested
// group; "NotRaining" with a negated key; "LampOn" acting on the agent "Lamp".
inline void FillFixtureRules(Rules& rules)
{
    FillDoorRule(*rules.AddRule(String("OpenDoor")));

    Rule& mixed = *rules.AddRule(String("Mixed"));
    Key(Item(mixed.mConditions, LogicGroup::kGameLogicName), "Door Open", true);
    LogicGroup nested(LogicGroup::eAll, LogicGroup::eConditions);
    Key(Item(nested, LogicGroup::kGameLogicName), "Door Knocked", true);
    mixed.mConditions.mLogicGroups.AppendElement(nested);
    Key(Item(mixed.mActions, LogicGroup::kGameLogicName), "Visited", true);

    Rule& dry = *rules.AddRule(String("NotRaining"));
    Key(Item(dry.mConditions, LogicGroup::kGameLogicName), "Weather", String("rain"), true);
    Key(Item(dry.mActions, LogicGroup::kGameLogicName), "Umbrella", false);

    Rule& lamp = *rules.AddRule(String("LampOn"));
    Key(Item(lamp.mConditions, "Lamp"), "Lit", false);
    Key(Item(lamp.mActions, "Lamp"), "Lit", true);
}

inline Bytes WriteRules(Rules& rules, const char* path = "c:\\save\\fixture.rules")
{
    return actingtest::WriteObject(&rules, GetMetaClassDescription<Rules>(), path);
}

inline bool ReadRules(const Bytes& bytes, Rules& rules)
{
    return actingtest::ReadObject(bytes, &rules, GetMetaClassDescription<Rules>());
}

} // namespace ruletest
