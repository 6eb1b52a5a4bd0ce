#pragma once
// The record of the nodes one walk over a graph has passed, for the graph's own walks.

#include "dialog/graph/Dlg.h"

#include <cstdint>
#include <unordered_set>

// The nodes a walk has passed. A walk marks them with a number no other walk has; one started
// while another runs on the same graph (from a visit) keeps a set of its own instead, so that it
// does not wipe out the marks of the walk below it.
class DlgWalkMarks {
public:
    explicit DlgWalkMarks(Dlg& dlg) : mDlg(dlg), mNested(dlg.mWalksRunning++ > 0)
    {
        static uint64_t sLastWalk = 0;
        mWalk = ++sLastWalk;
    }
    ~DlgWalkMarks() { --mDlg.mWalksRunning; }
    DlgWalkMarks(const DlgWalkMarks&) = delete;
    DlgWalkMarks& operator=(const DlgWalkMarks&) = delete;

    // True the first time the node is passed.
    bool Pass(DlgNode& node)
    {
        if (mNested)
            return mPassed.insert(node.mDlgObjID).second;
        if (node.mWalkMark == mWalk)
            return false;
        node.mWalkMark = mWalk;
        return true;
    }
    bool HasPassed(const DlgNode& node) const
    {
        return mNested ? mPassed.count(node.mDlgObjID) != 0 : node.mWalkMark == mWalk;
    }

private:
    Dlg& mDlg;
    bool mNested;
    uint64_t mWalk = 0;
    std::unordered_set<DlgObjID, DlgObjIDHash, DlgObjIDEqual> mPassed;
};
