#pragma once
// What the dialog-graph runtime reaches through hooks: the rules (which live with the chores and
// are installed at start-up) and, for tests, a stand-in for the downstream search. The rule hooks
// are null until installed; without them a rule condition holds nothing and a logic node
// performs nothing. Without a stand-in the downstream test runs the manager's own search.

#include "foundation/Seam.h"
#include <cstdint>

class DlgChild;
class DlgContext;
class DlgNode;
class Rule;

struct DlgRuntimeSeams {
    // The rule's conditions against its logic set; false for an inactive rule.
    Seam<bool(Rule& rule)> mpTestRuleConditions;
    // The rule's actions (for an active rule; a run-once rule goes inactive).
    Seam<void(Rule& rule)> mpPerformRuleActions;
    // Whether a pass-through walk from the node's next node (or from the child's chain) in a
    // fresh context over the context's graph and instance set meets a node whose type bit is in
    // the mask.
    Seam<bool(DlgContext& context, DlgNode* node, DlgChild* child, int32_t typeMask)> mpFindDownstreamNode;
};

DlgRuntimeSeams& GetDlgRuntimeSeams();
void ResetDlgRuntimeSeams();
