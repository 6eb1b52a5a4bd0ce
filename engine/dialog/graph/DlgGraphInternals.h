// Small node operations shared by the graph's walks, edits and repairs.
#pragma once

#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgNode.h"

namespace DlgGraphInternals {

inline bool IsChainHead(const DlgNode& node)
{
    return (node.mFlags.mFlags & DlgNode::kChainHead) != 0;
}

inline void SetChainHead(DlgNode& node, bool on)
{
    if (on)
        node.mFlags.mFlags |= DlgNode::kChainHead;
    else
        node.mFlags.mFlags &= ~DlgNode::kChainHead;
}

// Calls visit(child) for every child of every child set the node has.
template <class Visit>
void ForEachChildOf(DlgNode& node, Visit visit)
{
    DCArray<Ptr<DlgChildSet>> sets;
    node.GetChildSets(sets);
    for (const Ptr<DlgChildSet>& set : sets) {
        for (int i = 0; set != nullptr && i < set->GetNumChildren(); ++i) {
            if (DlgChild* child = set->GetChild(i))
                visit(*child);
        }
    }
}

}  // namespace DlgGraphInternals
