#pragma once
// What the dialog-graph runtime needs from parts that are not built yet: testing a rule's
// conditions (the rules live with the chores) and the executor's pass-through search that
// answers whether a node of the wanted types lies downstream. Both are null until their owners
// install them; without them a rule condition holds nothing and a downstream test passes.

#include <cstdint>

class DlgChild;
class DlgContext;
class DlgNode;
class Rule;

struct DlgRuntimeSeams {
    // The rule's conditions against its logic set; false for an inactive rule.
    bool (*mpTestRuleConditions)(Rule& rule) = nullptr;
    // Whether a pass-through walk from the node's next node (or from the child's chain) in a
    // fresh context over the context's graph and instance set meets a node whose type bit is in
    // the mask.
    bool (*mpFindDownstreamNode)(DlgContext& context, DlgNode* node, DlgChild* child, int32_t typeMask) = nullptr;
};

DlgRuntimeSeams& GetDlgRuntimeSeams();
void ResetDlgRuntimeSeams();
