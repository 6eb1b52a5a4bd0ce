#pragma once
// What the dialog-graph runtime reaches through hooks: the rules (which live with the chores and
// are installed at start-up) and, for tests, a stand-in for the downstream search. The rule hooks
// are null until installed; without them a rule condition holds nothing and a logic node
// performs nothing. Without a stand-in the downstream test runs the manager's own search.

#include <cstdint>

class DlgChild;
class DlgContext;
class DlgNode;
class Rule;

struct DlgRuntimeSeams {
    // The rule's conditions against its logic set; false for an inactive rule.
    bool (*mpTestRuleConditions)(Rule& rule) = nullptr;
    // The rule's actions (for an active rule; a run-once rule goes inactive).
    void (*mpPerformRuleActions)(Rule& rule) = nullptr;
    // Whether a pass-through walk from the node's next node (or from the child's chain) in a
    // fresh context over the context's graph and instance set meets a node whose type bit is in
    // the mask.
    bool (*mpFindDownstreamNode)(DlgContext& context, DlgNode* node, DlgChild* child, int32_t typeMask) = nullptr;
};

DlgRuntimeSeams& GetDlgRuntimeSeams();
void ResetDlgRuntimeSeams();
