#pragma once
// A condition on a game-logic key the game never made holds for neither value: a dialog that
// tests one hides what both "if Key:" and "if not Key:" stand before, and may come to a part
// with nothing to say or offer. The first such condition a graph's runs meet is said, once.
//
// Main thread only.

class DlgContext;
class DlgStatePropKeyOwner;
class DlgVisibilityConditionsOwnerInstance;
class LogicGroup;
class Rule;

// Whether the rule's conditions test a key their target does not have.
bool TestsMissingKey(Rule& rule);

// After a condition of the rule hid the node or child (keys) that the owner stands for: one
// console line naming the graph, the part and what was hidden, when the rule tests a missing key
// and the graph has not said so before.
void ReportMissingConditionKey(Rule& rule, DlgVisibilityConditionsOwnerInstance& owner, DlgStatePropKeyOwner* keys,
                               DlgContext* context);
