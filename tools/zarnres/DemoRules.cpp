// The demo's game logic and rules: "demo_logic.prop" (a locked door, neither open nor knocked on)
// and "demo.rules" with one run-once rule "OpenDoor": an unlocked door opens, a locked one is
// knocked on.

#include "ResourceWriter.h"

#include "chore/Rules.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

namespace {

LogicGroup::LogicItem& GameLogicItem(LogicGroup& group)
{
    LogicGroup::LogicItem& item = group.mItems[String(LogicGroup::kGameLogicName)];
    item.mName = LogicGroup::kGameLogicName;
    return item;
}

bool WriteDemoRules(ResourceWriterContext& context)
{
    ObjCacheMgr cache;
    PropertySet logic;
    logic.SetKeyValue(Symbol("Door Locked"), true);
    logic.SetKeyValue(Symbol("Door Open"), false);
    logic.SetKeyValue(Symbol("Door Knocked"), false);
    if (!context.Write("demo_logic.prop", logic))
        return false;

    Rules rules;
    Rule* door = rules.AddRule(String("OpenDoor"));
    if (door == nullptr)
        return false;
    door->mFlags.Set(Rule::eRunOnce);
    GameLogicItem(door->mConditions).SetKeyValue(Symbol("Door Locked"), false);
    GameLogicItem(door->mActions).SetKeyValue(Symbol("Door Open"), true);
    GameLogicItem(door->mElse).SetKeyValue(Symbol("Door Knocked"), true);
    return context.Write("demo.rules", rules);
}

ResourceWriter sDemoRules("demo-rules", "the demo's game logic and its run-once door rule", &WriteDemoRules);

} // namespace
