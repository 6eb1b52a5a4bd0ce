#pragma once
// The record of the nodes one walk over a graph has passed, and the hints of the order it will
// pass them in, for the graph's own walks.

#include "dialog/graph/Dlg.h"

#include <cstddef>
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
    // Started while another walk of the graph runs.
    bool IsNested() const { return mNested; }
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

// A walk over a graph is a chase from node to node: each node's links are known only once the
// node is read. The order of the graph's last walk from the same start says which nodes come next
// while the graph is unchanged; asking for them early lets their reads overlap. The order is only
// used for prefetching, which is harmless for a node that has gone since.
class DlgWalkOrderHints {
public:
    static constexpr size_t kAhead = 8;

    DlgWalkOrderHints(Dlg& dlg, const DlgNode* first, bool nested)
        : mOrder(dlg.mLastWalkOrder), mStart(dlg.mpLastWalkStart), mbOn(!nested && first != nullptr)
    {
        if (!mbOn)
            return;
        mKnown = mStart == first ? mOrder.size() : 0;
        mStart = first;
        mHotOffset = reinterpret_cast<const char*>(&first->mWalkMark) - reinterpret_cast<const char*>(first);
    }
    ~DlgWalkOrderHints()
    {
        if (mbOn)
            mOrder.resize(mPassed);
    }
    DlgWalkOrderHints(const DlgWalkOrderHints&) = delete;
    DlgWalkOrderHints& operator=(const DlgWalkOrderHints&) = delete;

    void Passed(const DlgNode* node)
    {
        if (!mbOn)
            return;
        if (mPassed + kAhead < mKnown)
            __builtin_prefetch(reinterpret_cast<const char*>(mOrder[mPassed + kAhead]) + mHotOffset);
        if (mPassed < mOrder.size())
            mOrder[mPassed] = node;
        else
            mOrder.push_back(node);
        ++mPassed;
    }

private:
    std::vector<const DlgNode*>& mOrder;
    const DlgNode*& mStart;
    bool mbOn;
    size_t mKnown = 0;
    size_t mPassed = 0;
    ptrdiff_t mHotOffset = 0;
};
