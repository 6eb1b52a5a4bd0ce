#pragma once
// The game-logic set the dialogs own, as the rules of the chore code take it (the wiring hands the
// rules this).

#include "resources/HandleBase.h"

class PropertySet;

namespace DialogRuleLinks {

// The game-logic set that new rules take.
Handle<PropertySet> CurrentGameLogic();

} // namespace DialogRuleLinks
