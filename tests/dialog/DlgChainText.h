#pragma once
// Graphs read back as short texts of their chains and as their text export, and a check of their
// links, for the tests of edits, copies and imports. Header-only.

#include "DlgNodeFixtures.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgChildSet.h"

#include <cstdio>
#include <string>

namespace dlgtest {

// Fixture ids print in hex; ids the graph made itself print as "*".
inline std::string Label(const DlgObjID& id)
{
    if (id.IsNull())
        return "-";
    if (id.mID.mCrc64 >= 0x10000)
        return "*";
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(id.mID.mCrc64));
    return buffer;
}

inline std::string ChainText(Dlg& dlg, const DlgObjID& first);

// "child: node node{child: node, child: ...} node", a node's children in braces.
inline std::string ChildText(Dlg& dlg, DlgChild& child)
{
    std::string text = Label(child.mDlgObjID) + ":";
    const std::string chain = ChainText(dlg, child.mLink.mDlgObjID);
    return chain.empty() ? text : text + " " + chain;
}

inline std::string ChainText(Dlg& dlg, const DlgObjID& first)
{
    std::string text;
    int guard = 0;
    for (DlgNode* node = dlg.FindNode(first); node != nullptr && ++guard < 100;
         node = dlg.FindNode(node->mNext.mDlgObjID)) {
        text += (text.empty() ? "" : " ") + Label(node->mDlgObjID);
        DCArray<Ptr<DlgChildSet>> sets;
        node->GetChildSets(sets);
        std::string inner;
        for (const Ptr<DlgChildSet>& set : sets) {
            for (int i = 0; i < set->GetNumChildren(); ++i)
                inner += (inner.empty() ? "" : ", ") + ChildText(dlg, *set->GetChild(i));
        }
        if (!inner.empty())
            text += "{" + inner + "}";
    }
    return text;
}

// Every folder chain, "folder/child: chain" joined by " | ".
inline std::string Chains(Dlg& dlg)
{
    std::string text;
    for (const Ptr<DlgFolder>& folder : dlg.mDlgFolders) {
        for (int i = 0; i < folder->GetNumChildren(); ++i)
            text += (text.empty() ? "" : " | ") + Label(folder->mDlgObjID) + "/" + ChildText(dlg, *folder->GetChild(i));
    }
    return text;
}

// Whether every link of the graph has its other side, checked without changing anything.
inline bool LinksSound(Dlg& dlg)
{
    for (const Ptr<DlgNode>& node : dlg.mDlgNodes) {
        if (node == nullptr)
            return false;
        DlgNode* next = dlg.FindNode(node->mNext.mDlgObjID);
        if (!node->mNext.mDlgObjID.IsNull() && (next == nullptr || next->mPrev.mDlgObjID != node->mDlgObjID))
            return false;
        if (node->mPrev.mDlgObjID.IsNull())
            continue;
        if ((node->mFlags.mFlags & DlgNode::kChainHead) != 0) {
            DlgChild* child = dlg.FindChild(node->mPrev.mDlgObjID);
            if (child == nullptr || child->mLink.mDlgObjID != node->mDlgObjID)
                return false;
        } else {
            DlgNode* prev = dlg.FindNode(node->mPrev.mDlgObjID);
            if (prev == nullptr || prev->mNext.mDlgObjID != node->mDlgObjID)
                return false;
        }
    }
    return true;
}

// The text export's operations around one writer that keeps what it is given.
struct ExportPass {
    ExportPass()
    {
        mEnter.mID = eMetaOp_Op32;
        mEnter.mpUserData = &mWriter;
        mLeave.mID = eMetaOp_Op33;
        mLeave.mpUserData = &mWriter;
    }
    ExportPass(const ExportPass&) = delete;
    ExportPass& operator=(const ExportPass&) = delete;

    // Exports everything below the folder, node or child; false when a link back cut it short.
    bool Run(Dlg& dlg, const DlgObjID& id) { return dlg.ForEachObject(id, mEnter, mLeave); }

    PieceWriter mWriter;
    Dlg::ObjectOperation mEnter;
    Dlg::ObjectOperation mLeave;
};

} // namespace dlgtest
