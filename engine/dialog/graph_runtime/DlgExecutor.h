#pragma once
// Owns a set of runs of dialog graphs: starts them at a node or at a node's child, updates each
// once a frame, lets them obey their jump and end requests, and retires those that finished or
// were stopped. Its searches walk a graph in a pass-through run, without effects, to learn which
// nodes a run would reach. The dialog-graph manager derives from it; node instances that run
// chains of their own embed one.
//
// Runs are kept, updated and looked up in the order they were started. Runs are named by their
// context id, which nested runs share with the run they belong to: lookups by id take the first.
//
// Main thread only.

#include "dialog/graph/DlgNodeCriteria.h"
#include "dialog/graph/DlgObjID.h"
#include "foundation/DCArray.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "foundation/String.h"

#include <cstdint>
#include <vector>

class DlgChild;
class DlgContext;
class DlgInstance;
class DlgNode;
class DlgStatePropKeyOwner;
class DlgVisibilityConditionsOwnerInstance;

class DlgExecutor {
public:
    using IDSet = Set<DlgObjID, DlgObjIDLess>;

    DlgExecutor() = default;
    DlgExecutor(const DlgExecutor&) = delete;
    DlgExecutor& operator=(const DlgExecutor&) = delete;
    // Retires every run.
    virtual ~DlgExecutor();

    virtual void OnInstanceStarted(Ptr<DlgInstance> /*instance*/) {}
    virtual void OnInstanceRetired(Ptr<DlgInstance> /*instance*/) {}
    // Whether a run may start at the node or child whose visibility, keys and instance are given.
    virtual bool CanStart(DlgVisibilityConditionsOwnerInstance* /*visibility*/, DlgStatePropKeyOwner* /*keys*/,
                          DlgContext* /*instance*/)
    {
        return true;
    }

    // A run of the context at the node: its id, or -1 (no graph or node, or CanStart refused).
    int StartInstance(DlgContext* context, const DlgObjID& startNode, bool updateNow);
    // A run at the first node of the chain the child heads, after the child has been shown to the
    // visitors (and, in mode 1, marked died off).
    int StartInstanceAtChild(DlgContext* context, const DlgObjID& node, const DlgObjID& child, bool updateNow);
    int StartInstanceByNodeName(DlgContext* context, const String& name, bool updateNow);
    // Runs the graph from the node (or the child's chain) within the call, at most five updates,
    // on a request queue of its own: the context's queue is left exactly as it was.
    void RunToEnd(DlgContext* context, const DlgObjID& node, const DlgObjID& child);

    // Each run obeys its first request when that is a jump or an end; true when any did.
    bool ProcessRequests();
    // Updates every run; then retires those that ended, then the ids stopped for later.
    void UpdateInstances();
    void RetireInstance(int32_t id);
    // Stops the run's current node; the run leaves now or at the next UpdateInstances. The id is
    // kept for later even when no run has it.
    void StopInstance(int32_t id, bool retireNow);
    void StopAll(bool retireNow);
    // Retires every run without stopping it.
    void RetireAll();
    Ptr<DlgInstance> GetInstance(int32_t id) const;
    int GetInstanceCount() const { return int(mInstances.size()); }
    const std::vector<Ptr<DlgInstance>>& GetInstances() const { return mInstances; }

    // ---- Searches ----
    // A pass-through run (mode 3 when recording executions, else 2) on a copy of the context.

    // The graph's node of the first match; null when none matched or there is no graph.
    DlgNode* FindFirstNode(DlgContext* context, const DlgNodeCriteria& criteria, const DlgObjID& start,
                           const DlgObjID& child, bool recordExecutions);
    DlgNode* FindFirstNode(DlgContext* context, const DlgNodeCriteria& criteria, const DlgObjID& start,
                           bool recordExecutions = false);
    DlgNode* FindFirstNode(DlgContext* context, const DlgNodeCriteria& criteria, const String& startName,
                           bool recordExecutions = false);
    // Appends every match in the order reached; the number appended.
    int FindAllNodes(DCArray<DlgObjID>& out, DlgContext* context, const DlgNodeCriteria& criteria,
                     const DlgObjID& start, const DlgObjID& child, bool recordExecutions);
    // Whether a match downstream was never executed, looking through the visible choices of the
    // choices nodes reached, depth levels deep.
    bool HasUnexecutedNode(DlgContext* context, const DlgNodeCriteria& criteria, const DlgObjID& start,
                           const DlgObjID& child, int depth, IDSet& visited, bool skipVisited);
    bool HasUnexecutedNode(DlgContext* context, const DlgNodeCriteria& criteria, const DlgObjID& start,
                           const DlgObjID& child, int depth, bool skipVisited);
    bool HasUnexecutedNode(DlgContext* context, const DlgNodeCriteria& criteria, const DlgObjID& start, int depth,
                           bool skipVisited);

    // The downstream test of visibility: whether a pass-through from the node's next node (or
    // from the child's chain), in a fresh context over the context's graph and instance set, meets
    // a node whose type bit is in the mask. Searches made while another one runs keep their
    // answers for the rest of the outermost one (a pass-through changes nothing they depend on).
    bool FindDownstreamNode(DlgContext& context, DlgNode* node, DlgChild* child, int32_t typeMask);

protected:
    // The run made and entered; null when it could not start.
    Ptr<DlgInstance> StartRun(DlgContext* context, const DlgObjID& startNode, bool updateNow);
    Ptr<DlgInstance> StartRunAtChild(DlgContext* context, const DlgObjID& node, const DlgObjID& child,
                                     bool updateNow);
    // Retires exactly this run (not the first that shares its id).
    void RetireRun(const Ptr<DlgInstance>& run);
    // The run's updates within RunToEnd: at most five, the next only after a request was obeyed.
    // Whether it was updated only once.
    static bool RunSynchronously(DlgInstance& run);

    std::vector<Ptr<DlgInstance>> mInstances;
    std::vector<int32_t> mDeferredRetirements;

private:
    struct Search;
    void RunSearch(Search& search);

    std::vector<int32_t> mEnded;  // the frame's ended ids, kept so that a frame allocates nothing
};
