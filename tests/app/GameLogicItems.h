#pragma once
// Rules on the running game's logic set, as a game's data writes them: an item named "Game Logic"
// whose keys are the game-logic keys to test or to set.

#include "chore/LogicGroup.h"
#include "dialog/graph/DlgManager.h"
#include "resources/PropertySet.h"

inline PropertySet& GameLogic()
{
    return *GetGameLogicProps().GetObject();
}

inline void AddGameLogicItem(LogicGroup& group, const char* key, bool value)
{
    LogicGroup::LogicItem& item = group.mItems[String(LogicGroup::kGameLogicName)];
    item.mName = LogicGroup::kGameLogicName;
    item.SetKeyValue(Symbol(key), value);
}
