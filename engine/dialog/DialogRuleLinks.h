#pragma once
// Hands the rules and the acting-command parser of the chore code to the dialog graphs, the older
// dialogs and the language code, and makes the game-logic set the one that new rules take.
// The executable calls it beside the graphs' services (tests and tools keep their own stand-ins);
// it can be called again.

namespace DialogRuleLinks {

void Install();

} // namespace DialogRuleLinks
