/*
 * Runs the flow nodes of a dialog graph: each Update brings one node's effect about and returns a
 * state or result the run acts on. Kinds that only leave a mark finish in one call, while exit and
 * jump post a request to the run's queue and then hold still until it is obeyed. Logic, script,
 * idle and wait first pass a shared gate that handles visitors, stop requests and the execution
 * mode. The run state is the memory between frames: work is done while it is new, so it must
 * change only after the execution has been counted.
 */
#include "dialog/graph_runtime/DlgFlowNodeInstances.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgContextVisitor.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/graph_runtime/DlgIdleGroup.h"
#include "chore/Rule.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "resources/PropertySet.h"
#include "script/ScriptManager.h"

namespace {

// The node whose child heads the chain that holds the node: back along the previous links to the
// chain's head, then the owner of the child the head hangs from. Null for a chain of a folder (a
// top-level chain) or a chain whose back links break off or go round.
DlgObjID FindChainParent(Dlg& dlg, DlgNode& from)
{
    DlgNode* node = &from;
    // The node count bounds the walk, since a chain cannot be longer than the graph. In a graph of
    // 3 nodes the walk steps back at most 3 times; if it still stands on no head, the links go
    // round and the answer is null.
    for (int steps = dlg.mDlgNodes.GetSize(); !node->mFlags.Test(DlgNode::kChainHead); --steps) {
        DlgNode* previous = dlg.ResolveLink(node->mPrev);
        if (previous == nullptr || steps <= 0)
            return DlgObjID::GetNull();
        node = previous;
    }
    // On a chain head, mPrev holds the id of the child it hangs from and not of a node, so it is
    // looked up as an owned child here instead of being resolved as a link.
    return dlg.GetOwnerNodeID(node->mPrev.mDlgObjID);
}

} // namespace

// ---- Shared steps ----

void DlgFlowNodeInstance::CountIfNew()
{
    // The new state is the only guard against counting twice, so callers call this before they
    // move mRunState on.
    if (mRunState != eStateNew)
        return;
    if (DlgNode* node = GetNode())
        RecordExecution(node->mDlgObjID);
}

int DlgFlowNodeInstance::FinishMarked()
{
    // Unlike the gated kinds, these show themselves to visitors without asking whether the node is
    // visible.
    RunVisitorsOnce();
    if (mExecutionMode != eModePassThrough)
        CountIfNew();
    mRunState = eStateFinished;
    return eResultFinished;
}

// The order matters: visitors first, then the stop request, then the mode. A stop therefore wins
// over a pass-through, and a node that is to be stopped has still been shown if it was visible.
int DlgFlowNodeInstance::EnterGatedFully()
{
    // Once the visitors have seen the instance, the answer would change nothing.
    if (!mbVisitorsRun) {
        // An instance whose node is gone has no visibility to ask about and is shown as if
        // visible.
        DlgNode* node = GetNode();
        if (node == nullptr || IsVisible(node, this))
            RunVisitorsOnce();
    }
    StopIfRequested();
    if (mRunState == eStateStopped)
        return eResultEnd;
    if (mExecutionMode == eModeRun)
        return kDoWork;
    return PassThrough();
}

int DlgFlowNodeInstance::PassThrough()
{
    // Mode 2 skips the count and mode 3 makes it; both then finish without doing the node's work.
    if (mExecutionMode == eModePassThroughRecord)
        CountIfNew();
    mRunState = eStateFinished;
    return eResultFinished;
}

// ---- Exit and jump ----

int DlgNodeInstanceExit::Update()
{
    RunVisitorsOnce();
    if (GetNode() == nullptr) {
        mRunState = eStateFinished;
        return eResultFinished;
    }
    if (mExecutionMode == eModeRun) {
        // The end request is posted on the first frame only. Later frames find the state running
        // and just report it, so the queue does not fill with repeats.
        if (mRunState == eStateNew) {
            CountIfNew();
            if (DlgRequestQueue* queue = GetRequests())
                queue->Add(DlgRequest::eEnd, kEndRequestPriority);
            mRunState = eStateRunning;
        }
        return mRunState;
    }
    if (mExecutionMode == eModePassThroughRecord) {
        CountIfNew();
        mRunState = eStateFinished;
        return eResultFinished;
    }
    mRunState = eStateRunning;
    return eResultWaiting;
}

int DlgNodeInstanceJump::Update()
{
    RunVisitorsOnce();
    // Once the request is posted the state is running, and this return keeps later frames from
    // posting the jump again.
    if (mRunState != eStateNew)
        return mRunState;
    auto* jump = dynamic_cast<DlgNodeJump*>(GetNode());
    if (jump == nullptr) {
        mRunState = eStateFinished;
        return eResultFinished;
    }
    // Counted before the target is looked up, so a jump that finds no target still counts as
    // executed.
    CountIfNew();
    Dlg* dlg = GetDlg();
    DlgObjID target = DlgObjID::GetNull();
    if (jump->mJumpTargetClass == DlgNodeJump::eToParent) {
        if (dlg != nullptr) {
            target = FindChainParent(*dlg, *jump);
            // Ids have no text of their own: the quotes stay empty.
            if (target.IsNull())
                ConsoleLine(0, nullptr) << "Error attempting to jump to parent of node with id \"\" - parent not found";
        }
    } else if (jump->mJumpTargetClass == DlgNodeJump::eToName) {
        if (jump->mJumpToName == Symbol()) {
            ConsoleLine(0, nullptr) << "Warning, jumping did not specify target name, terminating...";
        } else if (dlg != nullptr) {
            if (DlgNode* named = dlg->FindNodeByName(jump->mJumpToName))
                target = named->mDlgObjID;
        }
    } else {
        // A target class that is neither parent nor name asks for no jump: the node finishes and
        // the run goes on.
        mRunState = eStateFinished;
        return eResultFinished;
    }
    // Nowhere to go: waiting here would hold the run for ever.
    if (target.IsNull()) {
        mRunState = eStateStopped;
        return eResultEnd;
    }
    DlgRequestQueue* queue = GetRequests();
    // Here a target id is known, but it cannot be reached. That finishes the node, whereas a null
    // id above stops the run.
    if (dlg == nullptr || dlg->FindNode(target) == nullptr || queue == nullptr) {
        mRunState = eStateFinished;
        return eResultFinished;
    }
    DlgRequest* request = queue->Add(DlgRequest::eJump, kJumpRequestPriority);
    // The target travels as an argument of the request; whoever obeys the jump has to read it
    // under this same key.
    request->mArgs.SetKeyValue(Symbol(DlgRequestQueue::kJumpTargetKey), target);
    mRunState = eStateRunning;
    return eResultWaiting;
}

// ---- The gated kinds ----

int DlgNodeInstanceLogic::Update()
{
    if (const int early = EnterGated(); early != kDoWork)
        return early;
    if (mRunState == eStateNew) {
        CountIfNew();
        // Finished before the rule is run: if an action led back into this Update, the actions
        // would not be performed a second time. A rule whose conditions fail finishes the node
        // just the same.
        mRunState = eStateFinished;
        auto* logic = dynamic_cast<DlgNodeLogic*>(GetNode());
        Rule* rule = logic != nullptr ? &logic->mRule : nullptr;
        if (rule != nullptr && rule->TestConditions())
            rule->PerformActions();
    }
    return mRunState;
}

int DlgNodeInstanceScript::Update()
{
    if (const int early = EnterGated(); early != kDoWork)
        return early;
    if (mRunState != eStateNew)
        return mRunState;
    CountIfNew();
    // Set before the script runs, because afterwards the instance may be gone too. Past the
    // command only a constant is returned and no member is read.
    mRunState = eStateFinished;
    auto* script = dynamic_cast<DlgNodeScript*>(GetNode());
    if (script != nullptr && !script->mScriptText.Empty()) {
        // The text is copied: the script may change or delete the graph.
        const String text = script->mScriptText;
        ScriptManager::ExecuteCommand(text);
    }
    return eResultFinished;
}

int DlgNodeInstanceIdle::Update()
{
    if (const int early = EnterGated(); early != kDoWork)
        return early;
    if (mRunState == eStateNew) {
        CountIfNew();
        if (auto* idle = dynamic_cast<DlgNodeIdle*>(GetNode())) {
            // A node that names no group falls back to the name of the run, so its idles stay
            // apart from those of other runs.
            Symbol name = idle->GetIdleGroupName();
            if (name == Symbol())
                name = Symbol(GetName().c_str());
            if (Ptr<DlgIdleGroup> group = DlgIdleGroup::Get(name, true)) {
                if (Ptr<IdleInstance> instance = group->GetOrCreateInstance(idle->mIdleSlot)) {
                    // Style 1 and time -1 tell Play to use the defaults. With neither override,
                    // and nothing set on the instance or its slot, the idle comes in with an eased
                    // fade of 0.25 s.
                    const int32_t style =
                        idle->mOverrideOptionStyle == DlgNodeIdle::eOverride ? idle->mTransitionStyleOverride : 1;
                    const float time =
                        idle->mOverrideOptionTime == DlgNodeIdle::eOverride ? idle->mTransitionTimeOverride : -1.0f;
                    instance->Play(idle->mhIdle, style, time);
                }
            } else {
                ConsoleLine(0, nullptr) << "Warning, Idle Node Instance unable to find idle group.  Not initiating idle...";
            }
        }
    }
    // The node does not wait for the idle, and a missing group does not hold the run up either.
    mRunState = eStateFinished;
    return eResultFinished;
}

DlgNodeInstanceWait::DlgNodeInstanceWait(DlgContext* creator, DlgNode* node)
    : DlgFlowNodeInstance(creator, node), DlgConditionSetInstance(dynamic_cast<DlgNodeWait*>(node))
{
    mpTimedWait = GetOnlyTime();
}

int DlgNodeInstanceWait::Update()
{
    if (const int early = EnterGated(); early != kDoWork)
        return early;
    // The first frame goes straight on to the conditions, so a wait whose conditions already hold
    // finishes without losing a frame.
    if (mRunState == eStateNew) {
        CountIfNew();
        mRunState = eStateRunning;
    }
    if (mRunState != eStateRunning)
        return mRunState;
    // Asked only for its warning about more than one input condition, which is all it does here.
    if (GetInputCount() > 1) {
        int32_t uid = -1;
        GetInputUID(uid);
    }
    if (!EvaluateConditions(this))
        return eResultWaiting;
    mRunState = eStateFinished;
    return eResultFinished;
}

// ---- Visits ----

#define ZARN_DLG_FLOW_ACCEPT(Name)                                                                 \
    void DlgNodeInstance##Name::Accept(DlgContextVisitor& visitor) { visitor.Visit##Name(this); }
// Each use defines one Accept: Start gives DlgNodeInstanceStart::Accept, which calls
// visitor.VisitStart(this). It has to be written per class so that the visitor gets the concrete
// type.
ZARN_DLG_FLOW_ACCEPT(Start)
ZARN_DLG_FLOW_ACCEPT(Text)
ZARN_DLG_FLOW_ACCEPT(Notes)
ZARN_DLG_FLOW_ACCEPT(Exit)
ZARN_DLG_FLOW_ACCEPT(Jump)
ZARN_DLG_FLOW_ACCEPT(Logic)
ZARN_DLG_FLOW_ACCEPT(Script)
ZARN_DLG_FLOW_ACCEPT(Idle)
ZARN_DLG_FLOW_ACCEPT(Wait)
#undef ZARN_DLG_FLOW_ACCEPT

// ---- Making them ----

DlgNodeInstance* CreateDlgNodeInstance(DlgNode& node, DlgContext* parent)
{
    // The numbers must agree with what GetTypeID returns for each node class. The new instance is
    // handed over raw and nothing here keeps it, so the caller takes ownership and must expect
    // null.
    switch (node.GetTypeID()) {
    case 1: return new DlgNodeInstanceChoices(parent, &node);
    case 2: return new DlgNodeInstanceConditional(parent, &node);
    case 3: return new DlgNodeInstanceChore(parent, &node);
    case 4: return new DlgNodeInstanceExchange(parent, &node);
    case 5: return new DlgNodeInstanceExit(parent, &node);
    case 6: return new DlgNodeInstanceIdle(parent, &node);
    case 7: return new DlgNodeInstanceJump(parent, &node);
    case 8: return new DlgNodeInstanceLogic(parent, &node);
    case 9: return new DlgNodeInstanceScript(parent, &node);
    case 10: return new DlgNodeInstanceSequence(parent, &node);
    case 11: return new DlgNodeInstanceStart(parent, &node);
    case 12: return new DlgNodeInstanceText(parent, &node);
    case 13: return new DlgNodeInstanceWait(parent, &node);
    case 14: return new DlgNodeInstanceNotes(parent, &node);
    default: return nullptr;
    }
}
