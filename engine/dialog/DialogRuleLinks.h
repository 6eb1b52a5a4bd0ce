#pragma once
// Hands the rules and the acting-command parser of the chore code to the dialog graphs, the older
// dialogs and the language code, and makes the game-logic set the one that new rules take.
// Called by the graphs' services; it can be called again.

namespace DialogRuleLinks {

void Install();

} // namespace DialogRuleLinks
