#include "dialog/graph_runtime/DlgInstance.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgContextVisitor.h"
#include "dialog/graph/DlgNode.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "resources/PropertySet.h"

#include <unordered_set>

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

int DlgInstance::Update()
{
    RunVisitorsOnce();
    // The nodes entered in this call: a damaged graph whose links come back to one of them would
    // otherwise keep this call going for ever.
    std::unordered_set<const DlgNode*> entered;
    while (mpCurrent != nullptr) {
        Ptr<DlgNodeInstance> current = mpCurrent;
        DlgNode* node = current->GetNode();
        if (current->GetRunState() == DlgNodeInstance::eStateNew) {
            if (!current->IsVisible(node, this)) {
                Advance();
                continue;
            }
            if (node != nullptr && !entered.insert(node).second) {
                ReportLoop("Update");
                mLastUpdateResult = eResultWaiting;
                return eResultWaiting;
            }
            current->NotifyStarted();
        }
        const int result = current->Update();
        if (mbEndRequested) {
            mpCurrent = nullptr;
            break;
        }
        if (result == DlgNodeInstance::eResultWaiting) {
            mLastUpdateResult = eResultWaiting;
            return eResultWaiting;
        }
        if (result == DlgNodeInstance::eResultFinished) {
            current->NotifyFinished();
            // The node may have been replaced meanwhile (a script hook jumped); advance from it
            // only while it is still the current one.
            if (mpCurrent == current)
                Advance();
        } else if (result == DlgNodeInstance::eResultEnd) {
            mpCurrent = nullptr;
        }
    }
    mLastUpdateResult = eResultDone;
    return eResultDone;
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
    std::unordered_set<const DlgNode*> tried;
    WeakPtr<DlgNode> remembered(from);
    while (remembered.Get() != nullptr) {
        Dlg* dlg = GetDlg();
        if (dlg == nullptr)
            break;
        DlgNode* next = dlg->FindNode(remembered.Get()->mNext.GetID());
        remembered = next;
        if (next == nullptr)
            break;
        if (!tried.insert(next).second) {
            ReportLoop("Advance");
            break;
        }
        Ptr<DlgNodeInstance> instance = MakeInstance(next);
        if (instance != nullptr && instance->IsVisible(next, instance.Get())) {
            mpCurrent = instance;
            break;
        }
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
