#pragma once
// The run-time instances of the nine node kinds that steer a run without offering choices or
// playing chores: start, text and notes (they mark their node executed), exit (ends the run),
// jump (to a named node or to the node whose child heads the jump's chain), logic (performs its
// rule's actions when the rule's conditions hold), script (runs its text as game code), idle
// (plays an idle into the run's idle group) and wait (until its conditions hold).
//
// Each decides by the run's execution mode whether to do its work (mode 1), pass over it (2), or
// pass over it and still count it (3); each counts its execution once. Logic, script, idle and
// wait show themselves to visitors only while visible and honour a stop request. A node that is
// gone does nothing and finishes.

#include "dialog/graph_runtime/DlgConditionInstance.h"
#include "dialog/graph_runtime/DlgNodeInstance.h"

#include <cstdint>

class DlgContextVisitor;

// What the flow kinds share.
class DlgFlowNodeInstance : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;

    // Priorities of the requests the runtime posts (the choices post jumps at the same one).
    static constexpr int32_t kEndRequestPriority = 1000;
    static constexpr int32_t kJumpRequestPriority = 500;

    void Refresh() override {}

protected:
    // Counts the node's execution when the instance is new and the node still exists.
    void CountIfNew();
    // Start, text and notes: counted when new (not in mode 2), then finished.
    int FinishMarked();
    // What EnterGated answers when the instance is to do its work (mode 1).
    static constexpr int kDoWork = 0;
    // The shared opening of logic, script, idle and wait: shown to visitors while visible, then a
    // requested stop (4); outside mode 1, counted when new in mode 3, then finished (3). Else
    // kDoWork.
    int EnterGated()
    {
        // The frames of a node at work: already shown, no stop asked or made, in mode 1.
        if (mbVisitorsRun && !mbStopRequested && mRunState != eStateStopped && mExecutionMode == eModeRun)
            return kDoWork;
        return EnterGatedFully();
    }
    int EnterGatedFully();
    // Outside mode 1: counted when new in mode 3, then finished (3).
    int PassThrough();
};

class DlgNodeInstanceStart : public DlgFlowNodeInstance {
public:
    using DlgFlowNodeInstance::DlgFlowNodeInstance;
    void Accept(DlgContextVisitor& visitor) override;
    int Update() override { return FinishMarked(); }
};

class DlgNodeInstanceText : public DlgFlowNodeInstance {
public:
    using DlgFlowNodeInstance::DlgFlowNodeInstance;
    void Accept(DlgContextVisitor& visitor) override;
    // The line is not spoken here: the node is only marked executed.
    int Update() override { return FinishMarked(); }
};

class DlgNodeInstanceNotes : public DlgFlowNodeInstance {
public:
    using DlgFlowNodeInstance::DlgFlowNodeInstance;
    void Accept(DlgContextVisitor& visitor) override;
    int Update() override { return FinishMarked(); }
};

// In mode 1 posts one end request and waits for the run to obey it; a pass-through stops here.
class DlgNodeInstanceExit : public DlgFlowNodeInstance {
public:
    using DlgFlowNodeInstance::DlgFlowNodeInstance;
    void Accept(DlgContextVisitor& visitor) override;
    int Update() override;
};

// Posts a jump in every mode and waits for the run to take it. A target the graph lacks lets the
// run go on after the jump; no target at all (an empty or unknown name, no parent) ends the run.
class DlgNodeInstanceJump : public DlgFlowNodeInstance {
public:
    using DlgFlowNodeInstance::DlgFlowNodeInstance;
    void Accept(DlgContextVisitor& visitor) override;
    int Update() override;
};

class DlgNodeInstanceLogic : public DlgFlowNodeInstance {
public:
    using DlgFlowNodeInstance::DlgFlowNodeInstance;
    void Accept(DlgContextVisitor& visitor) override;
    int Update() override;
};

class DlgNodeInstanceScript : public DlgFlowNodeInstance {
public:
    using DlgFlowNodeInstance::DlgFlowNodeInstance;
    void Accept(DlgContextVisitor& visitor) override;
    int Update() override;
};

// Plays the node's idle into the run's own idle group ("DlgContext" and the run's id) and
// finishes; the idle goes on until the run is retired.
class DlgNodeInstanceIdle : public DlgFlowNodeInstance {
public:
    using DlgFlowNodeInstance::DlgFlowNodeInstance;
    void Accept(DlgContextVisitor& visitor) override;
    int Update() override;
};

// Waits until its conditions hold, checked once a frame; their clocks start with the instance.
class DlgNodeInstanceWait : public DlgFlowNodeInstance, public DlgConditionSetInstance {
public:
    DlgNodeInstanceWait(DlgContext* creator, DlgNode* node);
    void Accept(DlgContextVisitor& visitor) override;
    int Update() override;

    // Its time condition when a frame of Update would do nothing but evaluate that condition:
    // already shown, at work, no stop asked, in mode 1. Null otherwise. (The set's instances are
    // made with it and never replaced, so a wait made with one time condition keeps it.)
    DlgConditionInstanceTime* GetTimeAtWork() const
    {
        if (mbVisitorsRun && !mbStopRequested && mRunState == eStateRunning && mExecutionMode == eModeRun)
            return mpTimedWait;
        return nullptr;
    }
};

// The instance of the node's kind for a run; the kinds still to come get one that finishes at
// once. Null for an unknown kind.
DlgNodeInstance* CreateDlgNodeInstance(DlgNode& node, DlgContext* parent);
