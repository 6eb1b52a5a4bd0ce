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

// A walk over a graph is a chase from object to object: each node's links are known only once
// the node is read, a set's children once the set is read. The objects the graph's last walk from
// the same start read, in order, say which come next while the graph is unchanged; asking for them
// early lets the reads overlap. They are only used for prefetching, which is harmless for an
// object that has gone since.
class DlgWalkLineHints {
public:
    static constexpr size_t kAhead = 16;

    DlgWalkLineHints(Dlg& dlg, const DlgNode* first, bool nested)
        : mLines(dlg.mLastWalkLines), mbOn(!nested && first != nullptr)
    {
        if (!mbOn)
            return;
        mKnown = dlg.mpLastWalkStart == first ? mLines.size() : 0;
        dlg.mpLastWalkStart = first;
    }
    ~DlgWalkLineHints()
    {
        if (mbOn)
            mLines.resize(mCount);
    }
    DlgWalkLineHints(const DlgWalkLineHints&) = delete;
    DlgWalkLineHints& operator=(const DlgWalkLineHints&) = delete;

    // The walk is about to read the memory at line.
    void Reading(const void* line)
    {
        if (!mbOn)
            return;
        if (mCount + kAhead < mKnown)
            __builtin_prefetch(mLines[mCount + kAhead]);
        if (mCount < mLines.size())
            mLines[mCount] = line;
        else
            mLines.push_back(line);
        ++mCount;
    }

private:
    std::vector<const void*>& mLines;
    bool mbOn;
    size_t mKnown = 0;
    size_t mCount = 0;
};
