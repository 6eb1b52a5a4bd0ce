// Small node operations shared by the graph's walks, edits and repairs.
#pragma once

#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgNode.h"
#include "foundation/ConsoleLine.h"

#include <cstddef>
#include <cstdlib>

namespace DlgGraphInternals {

// A block of the engine heap (the C heap, whose Free takes aligned blocks too) on the alignment;
// null, with a console line naming what it was for, when out of memory.
inline void* AllocAligned(std::size_t size, std::size_t align, const char* what)
{
    void* block = size <= 0xFFFFFFFFu - align ? std::aligned_alloc(align, (size + align - 1) / align * align) : nullptr;
    if (block == nullptr)
        ConsoleLine(0, nullptr) << what << ": no memory for " << size << " bytes";
    return block;
}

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
