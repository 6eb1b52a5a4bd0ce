#pragma once
// The graph of the dialog benchmarks: a folder chain of 10,000 nodes in which every fifth node is
// a choices node whose two choices head chains of two text nodes, and the same shape as an
// adjacency vector by index, links in visit order.
#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgSimpleNodes.h"

#include <vector>

namespace dlgbench {

constexpr int kNodes = 10000;

struct Graph {
    Dlg dlg;
    DlgObjID start;
    std::vector<std::vector<int>> links;  // the same shape by index, links in visit order

    Graph()
    {
        DlgFolder* folder = dlg.AddFolder(Symbol("Default"), DlgObjID(Symbol::FromCrc64(1)));
        DlgChild* head = folder->CreateChild(DlgObjID(Symbol::FromCrc64(2)), false);
        uint64_t nextID = 100;
        auto make = [&](DlgNode* node) {
            node->mDlgObjID = DlgObjID(Symbol::FromCrc64(nextID++));
            links.emplace_back();
            dlg.AppendNode(node);
            return node;
        };
        auto hang = [](DlgChild& child, DlgNode& first) {
            child.mLink.SetID(first.mDlgObjID);
            first.mFlags.mFlags |= DlgNode::kChainHead;
            first.mPrev.SetID(child.mDlgObjID);
        };
        auto link = [](DlgNode& a, DlgNode& b) {
            a.mNext.SetID(b.mDlgObjID);
            b.mPrev.SetID(a.mDlgObjID);
        };
        DlgNode* previous = nullptr;
        int previousIndex = -1;
        int count = 0;
        while (count < kNodes) {
            const bool choices = count % 5 == 4 && count + 5 <= kNodes;
            const int index = int(links.size());
            DlgNode* node = make(choices ? static_cast<DlgNode*>(new DlgNodeChoices()) : new DlgNodeText());
            ++count;
            if (previous == nullptr) {
                hang(*head, *node);
                start = node->mDlgObjID;
            } else {
                link(*previous, *node);
            }
            if (choices) {
                auto* set = &static_cast<DlgNodeChoices*>(node)->mChoices;
                for (int c = 0; c < 2; ++c) {
                    DlgChild* choice = set->CreateChild(DlgObjID(Symbol::FromCrc64(nextID++)), false);
                    const int first = int(links.size());
                    DlgNode* a = make(new DlgNodeText());
                    DlgNode* b = make(new DlgNodeText());
                    count += 2;
                    hang(*choice, *a);
                    link(*a, *b);
                    links[size_t(index)].push_back(first);
                    links[size_t(first)].push_back(first + 1);
                }
                dlg.IndexNodeChildren(node);
            }
            if (previousIndex >= 0)
                links[size_t(previousIndex)].push_back(index);
            previous = node;
            previousIndex = index;
        }
        dlg.IndexFolderChildren(folder);
    }
};

} // namespace dlgbench
