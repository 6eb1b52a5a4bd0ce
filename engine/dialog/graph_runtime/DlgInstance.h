#pragma once
// One run of a dialog graph: it holds the node instance that is current, updates it once a
// frame, walks on along the nodes' mNext links when a node finishes, passes over nodes that are
// not visible, and obeys the jump and end requests that nodes post into the run's queue. An
// executor makes, owns, updates and retires runs.
//
// A damaged graph whose links lead back to a node entered earlier in the same update ends the
// frame's work for the run there, with one console line naming the graph, instead of looping.
// A run that plays (not a search) and jumps round to where it jumped before, having said, offered
// and waited for nothing since and met no condition on the way, would go round for ever: it ends,
// with one line naming the graph and the part (the place of the folder child whose chain it
// jumped to, from 1; for a graph the dialog writer made, the part's place in its text).

#include "dialog/graph/DlgObjID.h"
#include "dialog/graph_runtime/DlgConditionInstance.h"
#include "dialog/graph_runtime/DlgContext.h"
#include "dialog/graph_runtime/DlgNodeInstance.h"
#include "foundation/DCArray.h"
#include "foundation/Ptr.h"
#include "foundation/Symbol.h"
#include "foundation/WeakPtr.h"
#include "scene/ObjOwner.h"

#include <cstdint>
#include <list>
#include <vector>

class DlgInstance : public DlgContext, public ObjOwner {
public:
    enum { eResultDone = 1, eResultWaiting = 2, eResultNotUpdated = 3 };

    // A run of the starting context, to begin at the node of that id (none when the graph lacks it).
    DlgInstance(DlgContext* start, const DlgObjID& startNode);
    // The same, the start node found by name.
    DlgInstance(DlgContext* start, Symbol startNodeName);
    ~DlgInstance() override;

    void Accept(DlgContextVisitor& visitor) override;

    // Makes the start node's instance current, else the first pending node's.
    void StartFirstNode();
    // Drops the current instance and makes the next pending node's current (visibility is tested
    // by the update).
    void StartNextPending();
    // 2 while a node waits, 1 once the run has ended.
    int Update();
    // The frame of Update, in the clock pass of that reading, for a run whose node is a timed
    // wait at work, when its time has not come: nothing else would happen in it, so it needs no
    // call. True when the frame was taken (the run waits); false, having done nothing, otherwise.
    // Inline in DlgTimedWait.h.
    inline bool UpdateStillWaiting(const DlgConditionInstanceTime::PassReading& pass);
    // From the current node to the next visible node of its chain, then to the pending nodes.
    void Advance();
    // Drops the current instance without stopping it and goes to the target (none when the graph
    // lacks it); the pending nodes become the given ones.
    void JumpTo(const DlgObjID& target, const DCArray<DlgObjID>* pending);
    // Obeys the first request of the run's queue when it is a jump or an end.
    bool ProcessJumpRequest();
    // Stops and drops the current node instance.
    void Stop();
    // Stops the choices being offered and lets them go; the instance is stopped before its last
    // release. Nothing while none are offered.
    void StopChoicesInstance();

    Ptr<DlgNodeInstance> mpCurrent;
    int32_t mLastUpdateResult = eResultNotUpdated;
    // Set from outside (a search that has its answer): the run ends after the node it is updating.
    bool mbEndRequested = false;

private:
    // A new instance of the graph's node of that id, made on this run's context; null when the
    // graph or node is missing or the node makes none.
    Ptr<DlgNodeInstance> MakeInstance(DlgNode* node);
    DlgNode* FindNode(const DlgObjID& id) const;
    void ReportLoop(const char* where);
    // What entering the node means for a run that may be going round with nothing said.
    void NoteEntered(DlgNode& node);
    // True, with the line, when a jump to the target goes round that way.
    bool GoesRoundSilently(const DlgObjID& target);
    // Update from the current node on, entering each next node (kept apart from the frames of a
    // node that goes on waiting, which need none of its guards).
    [[gnu::noinline]] int UpdateEntering();
    // After the current node's update: on to the next node when it finished, none when it ended
    // the run; nothing while it waits.
    void TakeNodeResult(const Ptr<DlgNodeInstance>& current, int result);

    bool mbLoopReported = false;  // a damaged graph is named once per run
    // The instance Advance made current after finding it visible, while Update goes on with it.
    const DlgNodeInstance* mpChosenVisible = nullptr;

public:
    // Declared last, so that what a waiting frame reads above shares as few cache lines as it can.
    // The choices node instance whose choices are being offered; null while none are.
    Ptr<DlgNodeInstance> mpChoicesInstance;
    WeakPtr<DlgNode> mpStartNode;
    // A list: most runs never have pending nodes, and an empty list holds no memory, so that the
    // runs an executor keeps lie closer together.
    std::list<DlgObjID> mPendingNodes;

private:
    // The targets of the jumps since the run last said, offered or waited for anything, and
    // whether a condition had a say on the way since (the run may then leave the round).
    std::vector<DlgObjID> mSilentJumps;
    bool mbSilentWayConditional = false;
};
