#include "dialog/graph_runtime/DlgInstance.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgBranchNodes.h"
#include "dialog/graph/DlgContextVisitor.h"
#include "dialog/graph/DlgFolder.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "resources/PropertySet.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The nodes a walk has entered: open addressing over one array that doubles, so that a long walk
// makes a few heap requests rather than one a node.
class EnteredNodes {
public:
    // False when the node was entered before.
    bool Insert(const DlgNode* node)
    {
        if ((mCount + 1) * 2 > mSlots.size())
            Grow();
        const size_t mask = mSlots.size() - 1;
        for (size_t i = Hash(node) & mask;; i = (i + 1) & mask) {
            if (mSlots[i] == node)
                return false;
            if (mSlots[i] == nullptr) {
                mSlots[i] = node;
                ++mCount;
                return true;
            }
        }
    }

    bool IsEmpty() const { return mCount == 0; }

private:
    static size_t Hash(const DlgNode* node)
    {
        const auto bits = reinterpret_cast<uintptr_t>(node);
        return size_t((bits >> 4) * 0x9E3779B97F4A7C15ull >> 16);
    }
    void Grow()
    {
        std::vector<const DlgNode*> old(std::max<size_t>(32, mSlots.size() * 2), nullptr);
        old.swap(mSlots);
        mCount = 0;
        for (const DlgNode* node : old) {
            if (node != nullptr)
                Insert(node);
        }
    }

    std::vector<const DlgNode*> mSlots;
    size_t mCount = 0;
};

} // namespace

DlgInstance::DlgInstance(DlgContext* start, const DlgObjID& startNode) : DlgContext(start)
{
    mpStartNode = FindNode(startNode);
}

DlgInstance::DlgInstance(DlgContext* start, Symbol startNodeName) : DlgContext(start)
{
    Dlg* dlg = GetDlg();
    mpStartNode = dlg != nullptr ? dlg->FindNodeByName(startNodeName) : nullptr;
}

DlgInstance::~DlgInstance()
{
    mpChoicesInstance = nullptr;
    mpCurrent = nullptr;
    mPendingNodes.clear();
    mpStartNode.Reset();
    DeleteAllObjData();
}

void DlgInstance::Accept(DlgContextVisitor& visitor)
{
    visitor.VisitInstance(this);
}

DlgNode* DlgInstance::FindNode(const DlgObjID& id) const
{
    Dlg* dlg = GetDlg();
    return dlg != nullptr ? dlg->FindNode(id) : nullptr;
}

Ptr<DlgNodeInstance> DlgInstance::MakeInstance(DlgNode* node)
{
    return node != nullptr ? Ptr<DlgNodeInstance>(node->CreateInstance(this)) : nullptr;
}

void DlgInstance::StartFirstNode()
{
    if (DlgNode* start = mpStartNode.Get())
        mpCurrent = MakeInstance(start);
    mpStartNode.Reset();
    if (mpCurrent == nullptr)
        StartNextPending();
}

void DlgInstance::StartNextPending()
{
    mpCurrent = nullptr;
    if (mPendingNodes.empty())
        return;
    const DlgObjID next = mPendingNodes.front();
    mPendingNodes.pop_front();
    if (DlgNode* node = FindNode(next))
        mpCurrent = MakeInstance(node);
}

void DlgInstance::ReportLoop(const char* where)
{
    if (mbLoopReported)
        return;
    mbLoopReported = true;
    Dlg* dlg = GetDlg();
    ConsoleLine(0, nullptr) << "DlgInstance::" << where << ": the graph \"" << (dlg != nullptr ? dlg->mName : String())
                            << "\" links back to a node already passed; the run waits there";
}

void DlgInstance::NoteEntered(DlgNode& node)
{
    switch (node.GetTypeID()) {
    case DlgNodeStart::kTypeID:
    case DlgNodeText::kTypeID:
    case DlgNodeNotes::kTypeID:
    case DlgNodeJump::kTypeID:
    case DlgNodeLogic::kTypeID:
    case DlgNodeExit::kTypeID:
        // Nothing a player notices; only a condition on it may change the way.
        if (node.mVisCond.HasRule(true))
            mbSilentWayConditional = true;
        break;
    case DlgNodeConditional::kTypeID:
    case DlgNodeSequence::kTypeID:
        mbSilentWayConditional = true;
        break;
    default:
        // A line, choices, a chore, an idle, a script or a wait: the run does something.
        mSilentJumps.clear();
        mbSilentWayConditional = false;
        break;
    }
}

bool DlgInstance::GoesRoundSilently(const DlgObjID& target)
{
    // A search passes through the graph without playing it and has its own bound.
    if (mExecutionMode != eModeRun)
        return false;
    // Each target once: a round that a condition may leave can go on for the whole game.
    if (std::find(mSilentJumps.begin(), mSilentJumps.end(), target) == mSilentJumps.end()) {
        mSilentJumps.push_back(target);
        return false;
    }
    if (mbSilentWayConditional) {
        // A condition had a say on the way: the round is watched again from here.
        mSilentJumps.assign(1, target);
        mbSilentWayConditional = false;
        return false;
    }
    Dlg* dlg = GetDlg();
    const int part = dlg != nullptr ? dlg->GetChainNumber(target) : 0;
    ConsoleLine line(0, nullptr);
    line << "Dialog graph \"" << (dlg != nullptr ? dlg->mName : String()) << "\": the run goes round to ";
    if (part > 0)
        line << "part " << part;
    else
        line << "a node it jumped to before";
    line << " again with nothing said or offered; it ends";
    return true;
}

int DlgInstance::Update()
{
    RunVisitorsOnce();
    // Only a choice Advance made within this call is known to be visible still.
    mpChosenVisible = nullptr;
    // A node that has started, most often one that goes on waiting: its update without the
    // guards of entering nodes.
    if (mpCurrent != nullptr && mpCurrent->GetRunState() != DlgNodeInstance::eStateNew) {
        const Ptr<DlgNodeInstance> current = mpCurrent;
        const int result = current->Update();
        if (mbEndRequested) {
            mpCurrent = nullptr;
        } else if (result == DlgNodeInstance::eResultWaiting) {
            mpChosenVisible = nullptr;
            mLastUpdateResult = eResultWaiting;
            return eResultWaiting;
        } else {
            TakeNodeResult(current, result);
        }
    }
    return UpdateEntering();
}

int DlgInstance::UpdateEntering()
{
    // The nodes entered in this call: a damaged graph whose links come back to one of them would
    // otherwise keep this call going for ever.
    EnteredNodes entered;
    while (mpCurrent != nullptr) {
        Ptr<DlgNodeInstance> current = mpCurrent;
        if (current->GetRunState() == DlgNodeInstance::eStateNew) {
            DlgNode* node = current->GetNode();
            // Advance has just found it visible: nothing has run since that could change it.
            const bool tested = current.Get() == mpChosenVisible;
            mpChosenVisible = nullptr;
            if (!tested && !current->IsVisible(node, this)) {
                mbSilentWayConditional = true;
                Advance();
                continue;
            }
            if (node != nullptr && !entered.Insert(node)) {
                ReportLoop("Update");
                mLastUpdateResult = eResultWaiting;
                return eResultWaiting;
            }
            if (node != nullptr)
                NoteEntered(*node);
            current->NotifyStarted();
        }
        const int result = current->Update();
        if (mbEndRequested) {
            mpCurrent = nullptr;
            break;
        }
        if (result == DlgNodeInstance::eResultWaiting) {
            mpChosenVisible = nullptr;
            mLastUpdateResult = eResultWaiting;
            return eResultWaiting;
        }
        TakeNodeResult(current, result);
    }
    mpChosenVisible = nullptr;
    mLastUpdateResult = eResultDone;
    return eResultDone;
}

void DlgInstance::TakeNodeResult(const Ptr<DlgNodeInstance>& current, int result)
{
    if (result == DlgNodeInstance::eResultFinished) {
        current->NotifyFinished();
        // The node may have been replaced meanwhile (a script hook jumped); advance from it only
        // while it is still the current one.
        if (mpCurrent == current)
            Advance();
    } else if (result == DlgNodeInstance::eResultEnd) {
        mpCurrent = nullptr;
    }
}

void DlgInstance::Advance()
{
    DlgNode* from = mpCurrent != nullptr ? mpCurrent->GetNode() : nullptr;
    if (mpCurrent != nullptr) {
        if (mExecutionMode == eModeRun)
            mpCurrent->MarkDiedOff(from, mpCurrent.Get());
        mpCurrent = nullptr;
    }
    // Nodes tried in this call: a run of invisible nodes that links back to itself ends here.
    // The first node tried cannot be a repeat: the set is filled from the second one on.
    const DlgNode* firstTried = nullptr;
    EnteredNodes tried;
    WeakPtr<DlgNode> remembered(from);
    while (remembered.Get() != nullptr) {
        Dlg* dlg = GetDlg();
        if (dlg == nullptr)
            break;
        DlgNode* next = dlg->ResolveLink(remembered.Get()->mNext);
        remembered = next;
        if (next == nullptr)
            break;
        if (firstTried == nullptr) {
            firstTried = next;
        } else if ((tried.IsEmpty() && !tried.Insert(firstTried)) || !tried.Insert(next)) {
            ReportLoop("Advance");
            break;
        }
        Ptr<DlgNodeInstance> instance = MakeInstance(next);
        if (instance != nullptr && instance->IsVisible(next, instance.Get())) {
            mpCurrent = instance;
            mpChosenVisible = instance.Get();
            break;
        }
        mbSilentWayConditional = true;
    }
    if (mpCurrent == nullptr)
        StartNextPending();
}

void DlgInstance::JumpTo(const DlgObjID& target, const DCArray<DlgObjID>* pending)
{
    mpCurrent = nullptr;
    if (DlgNode* node = FindNode(target))
        mpCurrent = MakeInstance(node);
    mPendingNodes.clear();
    if (pending != nullptr) {
        for (const DlgObjID& id : *pending)
            mPendingNodes.push_back(id);
    }
}

bool DlgInstance::ProcessJumpRequest()
{
    DlgRequestQueue* queue = GetRequests();
    DlgRequest* request = queue != nullptr ? queue->Front() : nullptr;
    if (request == nullptr)
        return false;
    if (request->mKind == DlgRequest::eEnd) {
        mpCurrent = nullptr;
        queue->Clear();
        return true;
    }
    if (request->mKind != DlgRequest::eJump)
        return false;
    DlgObjID target = DlgObjID::GetNull();
    request->mArgs.GetKeyValue(Symbol(DlgRequestQueue::kJumpTargetKey), target, 1);
    if (GoesRoundSilently(target)) {
        mpCurrent = nullptr;
        queue->Clear();
        return true;
    }
    // The pending ids are copied out: the request goes with the queue before the jump ends.
    DCArray<DlgObjID> pending;
    const bool hasPending = request->mArgs.GetKeyValue(Symbol(DlgRequestQueue::kPendingNodesKey), pending, 1);
    JumpTo(target, hasPending ? &pending : nullptr);
    queue->Clear();
    return true;
}

void DlgInstance::Stop()
{
    if (mpCurrent == nullptr)
        return;
    Ptr<DlgNodeInstance> current = mpCurrent;
    current->Stop();
    mpCurrent = nullptr;
}

void DlgInstance::StopChoicesInstance()
{
    if (mpChoicesInstance == nullptr)
        return;
    Ptr<DlgNodeInstance> choices = mpChoicesInstance;
    choices->Stop();
    mpChoicesInstance = nullptr;
}
