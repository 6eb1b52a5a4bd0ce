#pragma once
// The run-time object a node makes each time a run reaches it (one class per node class, derived
// from DlgNodeInstance), and that of a node's child. Both are contexts of the run and carry the
// visibility of their node or child. A node or child that has been deleted reads as absent: it
// registers no key, is not downstream-visible and fires no hook.
//
// The protocol by which a run drives a node instance: Update answers 2 (waiting: again next
// frame), 3 (finished: go on along mNext at once) or 4 (end the run); anything else asks to be
// updated again at once.

#include "dialog/graph/DlgObjID.h"
#include "dialog/graph_runtime/DlgContext.h"
#include "dialog/graph_runtime/DlgVisibilityConditionsOwnerInstance.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "foundation/WeakPointerID.h"
#include "foundation/WeakPtr.h"

#include <cstdint>

class DlgChild;
class DlgChildInstance;
class DlgConditionInstanceTime;
class DlgNode;

class DlgNodeInstance : public DlgContext, public WeakPointerID, public DlgVisibilityConditionsOwnerInstance {
public:
    enum { eStateNew = 1, eStateRunning = 2, eStateFinished = 3, eStateStopped = 4 };
    enum { eResultWaiting = 2, eResultFinished = 3, eResultEnd = 4 };
    // The key of the hook tables that applies to every node type.
    static constexpr int kAnyNodeType = 17;

    DlgNodeInstance(DlgContext* creator, DlgNode* node);
    ~DlgNodeInstance() override;

    // Every node instance is shown as one; each kind calls its own visit.
    void Accept(DlgContextVisitor& visitor) override;

    // Registers the node's died-off key; the node's CreateInstance calls it after construction.
    virtual void Init();
    virtual int Update() = 0;
    // Refresh stays with the rest of this interface, though nothing in the engine calls it.
    virtual void Refresh() {}
    virtual Ptr<DlgChildInstance> CreateChildInstance(const DlgObjID& childID);
    virtual void Stop() { OnStop(); }
    virtual void OnStop() {}
    virtual void LoadState() {}
    virtual void SaveState() {}
    virtual bool HasSavedState() { return false; }
    virtual void RegisterStateKeys() {}

    bool IsDownstreamVisible() override;

    // A requested stop runs OnStop once and leaves the instance stopped.
    void StopIfRequested()
    {
        if (mbStopRequested && mRunState != eStateStopped) {
            OnStop();
            mRunState = eStateStopped;
        }
    }
    // The hooks of a node's start and finish (mode 1 and a live node only).
    void NotifyStarted();
    void NotifyFinished();
    int GetRunState() const { return mRunState; }
    DlgNode* GetNode() const { return mpNode.Get(); }

    // The script function names run when a node of a type (or of any type, key 17) starts or
    // finishes. The engine registers none; an embedding may.
    static void SetNodeStartScript(int typeID, const String& name);
    static void SetNodeFinishScript(int typeID, const String& name);
    static void ClearNodeScripts();
    // The command a hook runs: the name called with the graph's name and the node's id (both as
    // Lua strings), the context id and the node's execution count.
    static String BuildNodeScriptCommand(const String& function, const String& graphName, const DlgObjID& nodeID,
                                         int32_t contextID, int32_t executionCount);

    int32_t mRunState = eStateNew;
    bool mbStopRequested = false;
    // A wait whose one condition is a time condition keeps that condition's instance here, beside
    // the state its waiting frames read: a run may take those frames without the virtual update
    // (DlgTimedWait.h). Null for every other instance.
    DlgConditionInstanceTime* mpTimedWait = nullptr;
    WeakPtr<DlgNode> mpNode;

private:
    void RunNodeScripts(const Map<int, String>& table);
};

class DlgChildInstance : public DlgContext, public DlgVisibilityConditionsOwnerInstance {
public:
    DlgChildInstance(DlgContext* creator, DlgNode* owner, const DlgObjID& childID);

    void Accept(DlgContextVisitor& visitor) override;
    // Registers the child's died-off key; whoever makes the instance calls it.
    void Init();
    bool IsDownstreamVisible() override;
    // The child through its owning node's sets; null when the node is gone or holds no such child.
    DlgChild* GetChild() const;

    WeakPtr<DlgNode> mpOwner;
    DlgObjID mChildID;
};

// Quotes a text as a Lua string literal, so that no byte of it can end the literal.
String QuoteLuaString(const String& text);
