#pragma once
// The record of the nodes one walk over a graph has passed, the hints of the order it will pass
// them in, and the walk of VisitReachable, for the graph's own walks. Dlg.h includes this file at
// its end.

#include "dialog/graph/Dlg.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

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
    bool Pass(DlgNode& node) { return mNested ? PassAs<true>(node) : PassAs<false>(node); }
    // Pass, for a walk that knows whether it is nested.
    template <bool kNested>
    bool PassAs(DlgNode& node)
    {
        if constexpr (kNested) {
            return mPassed.insert(node.mDlgObjID).second;
        } else {
            if (node.mWalkMark == mWalk)
                return false;
            node.mWalkMark = mWalk;
            return true;
        }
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
// object that has gone since. Kept as numbers, so that storing one is not taken for a change of
// any pointer the walk holds.
class DlgWalkLineHints {
public:
    static constexpr size_t kAhead = 16;

    DlgWalkLineHints(Dlg& dlg, const DlgNode* first, bool nested)
        : mLines(dlg.mLastWalkLines), mKnown(dlg.mLastWalkLineCount), mbOn(!nested && first != nullptr)
    {
        if (!mbOn)
            return;
        if (dlg.mpLastWalkStart != first)
            mKnown = 0;
        dlg.mpLastWalkStart = first;
        if (mLines.empty())
            mLines.resize(64);
        mpLines = mLines.data();
        mRoom = mLines.size();
        mLookAheadEnd = mKnown > kAhead ? mKnown - kAhead : 0;
        mKnown = 0;
    }
    ~DlgWalkLineHints()
    {
        if (mbOn)
            mKnown = mCount;
    }
    DlgWalkLineHints(const DlgWalkLineHints&) = delete;
    DlgWalkLineHints& operator=(const DlgWalkLineHints&) = delete;

    // The walk is about to read the memory at line.
    void Reading(const void* line)
    {
        if (mCount < mLookAheadEnd) [[likely]] {
            __builtin_prefetch(reinterpret_cast<const void*>(mpLines[mCount + kAhead]));
            mpLines[mCount++] = reinterpret_cast<uintptr_t>(line);
            return;
        }
        if (!mbOn)
            return;
        if (mCount == mRoom) {
            mLines.resize(mLines.size() * 2);
            mpLines = mLines.data();
            mRoom = mLines.size();
        }
        mpLines[mCount++] = reinterpret_cast<uintptr_t>(line);
    }

private:
    std::vector<uintptr_t>& mLines;
    // The number of lines the last walk left, until this one has begun; then the number this
    // walk leaves.
    size_t& mKnown;
    uintptr_t* mpLines = nullptr;
    size_t mCount = 0;
    size_t mLookAheadEnd = 0;
    size_t mRoom = 0;
    bool mbOn;
};

// The stack of a walk, kept for the next walk on the thread so that a walk does not allocate; a
// walk started from inside another (from a visit) has one of its own.
class DlgWalkStack {
public:
    DlgWalkStack()
    {
        Spare& spare = GetSpare();
        if (!spare.mbInUse) {
            spare.mbInUse = true;
            spare.mNodes.clear();
            mpNodes = &spare.mNodes;
        }
    }
    ~DlgWalkStack()
    {
        if (mpNodes != &mOwn)
            GetSpare().mbInUse = false;
    }
    DlgWalkStack(const DlgWalkStack&) = delete;
    DlgWalkStack& operator=(const DlgWalkStack&) = delete;

    std::vector<DlgNode*>& Nodes() { return *mpNodes; }

private:
    struct Spare {
        std::vector<DlgNode*> mNodes;
        bool mbInUse = false;
    };
    static Spare& GetSpare()
    {
        static thread_local Spare tSpare;
        return tSpare;
    }

    std::vector<DlgNode*> mOwn;
    std::vector<DlgNode*>* mpNodes = &mOwn;
};

template <class Visit>
bool Dlg::WalkReachable(const DlgObjID& start, Visit&& visit)
{
    DlgNode* first = FindNode(start);
    if (first == nullptr)
        return true;
    DlgWalkMarks passed(*this);
    if (passed.IsNested())
        return WalkChains<true>(first, passed, visit);
    return WalkChains<false>(first, passed, visit);
}

template <bool kNested, class Visit>
bool Dlg::WalkChains(DlgNode* node, DlgWalkMarks& passed, Visit& visit)
{
    DlgWalkStack stack;
    std::vector<DlgNode*>& pending = stack.Nodes();
    DlgWalkLineHints hints(*this, node, kNested);
    bool sound = true;
    for (;;) {
        // Along the chain. At a node with sets the rest of the chain waits on the stack below the
        // chains of the node's children, which come off it in set order: the walk goes on with
        // the first of them, which would come off first.
        DlgNode* next = nullptr;
        if (passed.PassAs<kNested>(*node)) {
            if constexpr (!kNested)
                hints.Reading(&node->mWalkMark);
            visit(*node);
            next = ResolveLink(node->mNext);
            // Classes with child sets name them in every constructor: none named means none.
            if (node->mbHasChildSets) {
                if (next != nullptr)
                    pending.push_back(next);
                next = nullptr;
                const uint64_t edits = DlgChildSet::GetEditCount();
                if (node->GetWalkLinksEdit() != edits)
                    node->TakeWalkLinks(edits);
                const DlgNodeLink* const* links = node->GetWalkLinks();
                if constexpr (!kNested)
                    hints.Reading(links);
                for (int i = 0, count = node->GetWalkLinkCount(); i < count; ++i) {
                    if constexpr (!kNested)
                        hints.Reading(links[i]);
                    if (DlgNode* below = ResolveLink(*links[i])) {
                        if (next != nullptr)
                            pending.push_back(next);
                        next = below;
                    }
                }
            }
        } else {
            if (sound)
                ReportLinkBack("VisitReachable");
            sound = false;
        }
        if (next != nullptr) {
            node = next;
            continue;
        }
        if (pending.empty())
            return sound;
        node = pending.back();
        pending.pop_back();
    }
}
