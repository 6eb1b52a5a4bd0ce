#include "dialog/graph_runtime/DlgExecutor.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgVisibilityConditions.h"
#include "dialog/graph_runtime/DlgConditionInstance.h"
#include "dialog/graph_runtime/DlgContext.h"
#include "dialog/graph_runtime/DlgFlowNodeInstances.h"
#include "dialog/graph_runtime/DlgInstance.h"
#include "dialog/graph_runtime/DlgNodeInstance.h"
#include "dialog/graph_runtime/DlgTimedWait.h"
#include "dialog/graph_runtime/DlgVisitorNodeFinderCrit.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kMaxSynchronousUpdates = 5;
constexpr int kJumpsPerFrame = 4;

// The child's instance: the one its node's instance makes for it, else the child's own, else a
// plain one (a child kind without a runtime of its own still heads a chain).
Ptr<DlgChildInstance> MakeChildInstance(DlgNode& node, DlgChild& child, DlgContext* context)
{
    Ptr<DlgNodeInstance> nodeInstance(node.CreateInstance(context));
    Ptr<DlgChildInstance> instance = nodeInstance != nullptr ? nodeInstance->CreateChildInstance(child.mDlgObjID) : nullptr;
    if (instance == nullptr)
        instance = child.CreateInstance(context, &node);
    if (instance == nullptr) {
        instance = new DlgChildInstance(context, &node, child.mDlgObjID);
        instance->Init();
    }
    return instance;
}

DlgChild* FindChildOf(DlgNode& node, const DlgObjID& childID)
{
    DlgChildSet* set = node.FindChildSetContaining(childID);
    return set != nullptr ? set->FindChild(childID) : nullptr;
}

// What the downstream searches made while an outer one runs have learnt: for a graph, an instance
// set and a mask, the first match of a pass-through from a node (the null id: none), kept only
// when that walk went on from the node without obeying any request, so that any later walk that
// reaches the node goes on exactly the same way.
struct DownstreamAnswers {
    Dlg* mpDlg;
    PropertySet* mpProps;
    int32_t mMask;
    Map<DlgObjID, DlgObjID, DlgObjIDLess> mAnswers;
};

struct DownstreamScope {
    int mDepth = 0;
    // Each table stays where it is while searches run: a walk reads the answers that the
    // searches nested in it add.
    std::vector<std::unique_ptr<DownstreamAnswers>> mTables;

    DownstreamAnswers& TableFor(Dlg* dlg, PropertySet* props, int32_t mask)
    {
        for (const std::unique_ptr<DownstreamAnswers>& table : mTables) {
            if (table->mpDlg == dlg && table->mpProps == props && table->mMask == mask)
                return *table;
        }
        mTables.push_back(std::make_unique<DownstreamAnswers>(DownstreamAnswers{dlg, props, mask, {}}));
        return *mTables.back();
    }
};

DownstreamScope& Downstream()
{
    static DownstreamScope sScope;
    return sScope;
}

} // namespace

struct DlgExecutor::Search {
    Search(DlgContext* context, const DlgNodeCriteria& criteria, const DlgObjID& start, const DlgObjID& child,
           bool record)
        : mpContext(context), mpCriteria(&criteria), mStart(start), mChild(child), mbRecord(record)
    {
    }

    DlgContext* mpContext = nullptr;
    const DlgNodeCriteria* mpCriteria = nullptr;
    DlgObjID mStart;
    DlgObjID mChild;
    bool mbRecord = false;
    bool mbFirstOnly = false;
    // The context is a fresh one of the search's own (mode 2, its own queue): the search runs on
    // it instead of a copy.
    bool mbPrivateContext = false;
    const Map<DlgObjID, DlgObjID, DlgObjIDLess>* mpKnownAnswers = nullptr;
    // Results.
    DCArray<DlgObjID> mFound;
    bool mbStarted = false;
    bool mbSingleUpdate = false;
};

DlgExecutor::~DlgExecutor()
{
    RetireAll();
}

// ---- Starting ----

Ptr<DlgInstance> DlgExecutor::StartRun(DlgContext* context, const DlgObjID& startNode, bool updateNow)
{
    Dlg* dlg = context != nullptr ? context->GetDlg() : nullptr;
    DlgNode* node = dlg != nullptr ? dlg->FindNode(startNode) : nullptr;
    if (node == nullptr)
        return nullptr;
    Ptr<DlgInstance> run(new DlgInstance(context, startNode));
    run->StartFirstNode();
    {
        // A separate instance of the start node answers for it; it goes again at once.
        Ptr<DlgNodeInstance> probe(node->CreateInstance(context));
        if (!CanStart(probe.Get(), node, probe.Get()))
            return nullptr;
    }
    mInstances.push_back(run);
    OnInstanceStarted(run);
    if (updateNow)
        run->Update();
    return run;
}

int DlgExecutor::StartInstance(DlgContext* context, const DlgObjID& startNode, bool updateNow)
{
    return StartRun(context, startNode, updateNow) != nullptr ? context->miUniqueID : -1;
}

Ptr<DlgInstance> DlgExecutor::StartRunAtChild(DlgContext* context, const DlgObjID& nodeID, const DlgObjID& childID,
                                              bool updateNow)
{
    Dlg* dlg = context != nullptr ? context->GetDlg() : nullptr;
    DlgNode* node = dlg != nullptr ? dlg->FindNode(nodeID) : nullptr;
    DlgChild* child = node != nullptr ? FindChildOf(*node, childID) : nullptr;
    if (child == nullptr)
        return nullptr;
    Ptr<DlgChildInstance> instance = MakeChildInstance(*node, *child, context);
    if (!CanStart(instance.Get(), child, instance.Get()))
        return nullptr;
    instance->RunVisitors();
    if (context->mExecutionMode == DlgContext::eModeRun)
        instance->MarkDiedOff(child, context);
    return StartRun(context, child->mLink.mDlgObjID, updateNow);
}

int DlgExecutor::StartInstanceAtChild(DlgContext* context, const DlgObjID& node, const DlgObjID& child,
                                      bool updateNow)
{
    return StartRunAtChild(context, node, child, updateNow) != nullptr ? context->miUniqueID : -1;
}

int DlgExecutor::StartInstanceByNodeName(DlgContext* context, const String& name, bool updateNow)
{
    Dlg* dlg = context != nullptr ? context->GetDlg() : nullptr;
    DlgNode* node = dlg != nullptr ? dlg->FindNodeByName(Symbol(name)) : nullptr;
    return node != nullptr ? StartInstance(context, node->mDlgObjID, updateNow) : -1;
}

bool DlgExecutor::RunSynchronously(DlgInstance& run)
{
    run.Update();
    int updates = 1;
    while (run.mLastUpdateResult != DlgInstance::eResultDone && updates < kMaxSynchronousUpdates &&
           run.ProcessJumpRequest()) {
        run.Update();
        ++updates;
    }
    return updates == 1;
}

void DlgExecutor::RunToEnd(DlgContext* context, const DlgObjID& node, const DlgObjID& child)
{
    if (context == nullptr || context->GetDlg() == nullptr)
        return;
    Ptr<DlgContext> own(new DlgContext(context));
    own->UseOwnRequests();
    Ptr<DlgInstance> run = child.IsNull() ? StartRun(own.Get(), node, false) : StartRunAtChild(own.Get(), node, child, false);
    if (run == nullptr)
        return;
    RunSynchronously(*run);
    RetireRun(run);
}

// ---- The frame ----

bool DlgExecutor::ProcessRequests()
{
    bool any = false;
    // By index: a run's jump may start or retire runs through a script.
    for (size_t i = 0; i < mInstances.size(); ++i) {
        Ptr<DlgInstance> run = mInstances[i];
        if (run->ProcessJumpRequest())
            any = true;
    }
    return any;
}

void DlgExecutor::UpdateInstances()
{
    mEnded.clear();
    const DlgConditionInstanceTime::ClockPass clock;
    const DlgConditionInstanceTime::PassReading reading = clock.GetReading();
    // Runs started by a script during the updates wait for the next frame.
    const size_t count = mInstances.size();
    size_t i = 0;
    while (i < count && i < mInstances.size()) {
        // Runs whose time has not come call nothing that could touch the runs or the list.
        const Ptr<DlgInstance>* runs = mInstances.data();
        const size_t end = std::min(count, mInstances.size());
        while (i < end && runs[i]->UpdateStillWaiting(reading))
            ++i;
        if (i == end)
            break;
        // Held: a script the run calls may retire it.
        const Ptr<DlgInstance> run = mInstances[i++];
        int result = run->Update();
        // A goto says nothing: the node it names begins in this update, so the line after it
        // follows the line before it at once and the skips owed in this frame reach it. A few
        // per frame; a round of them goes on in the next.
        for (int jumps = 0; result != DlgInstance::eResultDone && jumps < kJumpsPerFrame &&
                            dynamic_cast<DlgNodeInstanceJump*>(run->mpCurrent.Get()) != nullptr &&
                            run->ProcessJumpRequest();
             ++jumps)
            result = run->Update();
        if (result == DlgInstance::eResultDone)
            mEnded.push_back(run->miUniqueID);
    }
    for (int32_t id : mEnded)
        RetireInstance(id);
    // Ids stopped during the retirements above are kept for the next frame.
    const size_t deferred = mDeferredRetirements.size();
    for (size_t i = 0; i < deferred; ++i)
        RetireInstance(mDeferredRetirements[i]);
    mDeferredRetirements.erase(mDeferredRetirements.begin(), mDeferredRetirements.begin() + ptrdiff_t(deferred));
}

void DlgExecutor::RetireRun(const Ptr<DlgInstance>& run)
{
    const auto found = std::find(mInstances.rbegin(), mInstances.rend(), run);
    if (found == mInstances.rend())
        return;
    Ptr<DlgInstance> retiring = run;
    OnInstanceRetired(retiring);
    // Found again: the hook may have changed the list.
    const auto again = std::find(mInstances.begin(), mInstances.end(), retiring);
    if (again != mInstances.end())
        mInstances.erase(again);
}

void DlgExecutor::RetireInstance(int32_t id)
{
    const Ptr<DlgInstance> run = GetInstance(id);
    if (run != nullptr)
        RetireRun(run);
}

void DlgExecutor::StopInstance(int32_t id, bool retireNow)
{
    if (Ptr<DlgInstance> run = GetInstance(id))
        run->Stop();
    if (retireNow)
        RetireInstance(id);
    else
        mDeferredRetirements.push_back(id);
}

void DlgExecutor::StopAll(bool retireNow)
{
    std::vector<int32_t> ids;
    for (const Ptr<DlgInstance>& run : mInstances)
        ids.push_back(run->miUniqueID);
    for (int32_t id : ids)
        StopInstance(id, retireNow);
}

void DlgExecutor::RetireAll()
{
    // The retirements put off for later named runs that go now; kept, they would retire a later
    // run given the same id.
    mDeferredRetirements.clear();
    std::vector<int32_t> ids;
    for (const Ptr<DlgInstance>& run : mInstances)
        ids.push_back(run->miUniqueID);
    for (int32_t id : ids)
        RetireInstance(id);
}

Ptr<DlgInstance> DlgExecutor::GetInstance(int32_t id) const
{
    for (const Ptr<DlgInstance>& run : mInstances) {
        if (run->miUniqueID == id)
            return run;
    }
    return nullptr;
}

// ---- Searches ----

void DlgExecutor::RunSearch(Search& search)
{
    if (search.mpContext == nullptr || search.mpContext->GetDlg() == nullptr)
        return;
    Ptr<DlgContext> context(search.mbPrivateContext ? search.mpContext : new DlgContext(search.mpContext));
    context->mExecutionMode = search.mbRecord ? DlgContext::eModePassThroughRecord : DlgContext::eModePassThrough;
    if (!search.mbPrivateContext)
        context->UseOwnRequests();
    Ptr<DlgContextVisitor> visitor = context->AddVisitor(DlgVisitorNodeFinderCritFactory::Get());
    auto* finder = static_cast<DlgVisitorNodeFinderCrit*>(visitor.Get());
    if (finder == nullptr)
        return;
    finder->mCriteria = *search.mpCriteria;
    // Walking on after the first match would change nothing anyone can see only in a run that
    // records nothing and that no other visitor watches.
    if (search.mbFirstOnly && !search.mbRecord && context->mVisitors.size() == 1) {
        finder->mbEndRunOnFound = true;
        finder->mpKnownAnswers = search.mpKnownAnswers;
    }
    Ptr<DlgInstance> run = search.mChild.IsNull() ? StartRun(context.Get(), search.mStart, false)
                                                  : StartRunAtChild(context.Get(), search.mStart, search.mChild, false);
    if (run != nullptr) {
        search.mbStarted = true;
        search.mbSingleUpdate = RunSynchronously(*run);
        RetireRun(run);
    }
    finder->mpRun = nullptr;
    search.mFound = std::move(finder->mFoundIDs);
}

DlgNode* DlgExecutor::FindFirstNode(DlgContext* context, const DlgNodeCriteria& criteria, const DlgObjID& start,
                                    const DlgObjID& child, bool recordExecutions)
{
    Search search(context, criteria, start, child, recordExecutions);
    search.mbFirstOnly = true;
    RunSearch(search);
    Dlg* dlg = context != nullptr ? context->GetDlg() : nullptr;
    return dlg != nullptr && search.mFound.GetSize() > 0 ? dlg->FindNode(search.mFound[0]) : nullptr;
}

DlgNode* DlgExecutor::FindFirstNode(DlgContext* context, const DlgNodeCriteria& criteria, const DlgObjID& start,
                                    bool recordExecutions)
{
    return FindFirstNode(context, criteria, start, DlgObjID::GetNull(), recordExecutions);
}

DlgNode* DlgExecutor::FindFirstNode(DlgContext* context, const DlgNodeCriteria& criteria, const String& startName,
                                    bool recordExecutions)
{
    Dlg* dlg = context != nullptr ? context->GetDlg() : nullptr;
    DlgNode* start = dlg != nullptr ? dlg->FindNodeByName(Symbol(startName)) : nullptr;
    return start != nullptr ? FindFirstNode(context, criteria, start->mDlgObjID, recordExecutions) : nullptr;
}

int DlgExecutor::FindAllNodes(DCArray<DlgObjID>& out, DlgContext* context, const DlgNodeCriteria& criteria,
                              const DlgObjID& start, const DlgObjID& child, bool recordExecutions)
{
    Search search(context, criteria, start, child, recordExecutions);
    RunSearch(search);
    for (int i = 0; i < search.mFound.GetSize(); ++i)
        out.AppendElement(search.mFound[i]);
    return search.mFound.GetSize();
}

bool DlgExecutor::HasUnexecutedNode(DlgContext* context, const DlgNodeCriteria& criteria, const DlgObjID& start,
                                    const DlgObjID& child, int depth, IDSet& visited, bool skipVisited)
{
    if (depth < 0 || context == nullptr)
        return false;
    DCArray<DlgObjID> found;
    FindAllNodes(found, context, criteria, start, child, false);
    for (int i = 0; i < found.GetSize(); ++i) {
        if (context->GetExecutionCount(found[i]) == 0)
            return true;
    }
    if (depth == 0)
        return false;
    DlgNodeCriteria choicesOnly;
    choicesOnly.AddClassID(DlgNodeChoices::kTypeID);
    DCArray<DlgObjID> choices;
    FindAllNodes(choices, context, choicesOnly, start, child, false);
    for (int i = 0; i < choices.GetSize(); ++i) {
        const DlgObjID choicesID = choices[i];
        if (skipVisited && visited.find(choicesID) != visited.end())
            continue;
        visited.insert(choicesID);
        Dlg* dlg = context->GetDlg();
        DlgNode* node = dlg != nullptr ? dlg->FindNode(choicesID) : nullptr;
        if (node == nullptr)
            continue;
        DCArray<Ptr<DlgChildSet>> sets;
        node->GetChildSets(sets);
        // The children first, so that a search below that edits the graph cannot pull them away.
        std::vector<DlgObjID> children;
        for (int s = 0; s < sets.GetSize(); ++s) {
            for (int c = 0; sets[s] != nullptr && c < sets[s]->GetNumChildren(); ++c) {
                if (DlgChild* each = sets[s]->GetChild(c))
                    children.push_back(each->mDlgObjID);
            }
        }
        for (const DlgObjID& childID : children) {
            node = dlg->FindNode(choicesID);
            DlgChild* each = node != nullptr ? FindChildOf(*node, childID) : nullptr;
            if (each == nullptr)
                continue;
            Ptr<DlgChildInstance> instance = MakeChildInstance(*node, *each, context);
            if (!instance->IsVisible(each, instance.Get()))
                continue;
            if (HasUnexecutedNode(context, criteria, choicesID, childID, depth - 1, visited, skipVisited))
                return true;
        }
    }
    return false;
}

bool DlgExecutor::HasUnexecutedNode(DlgContext* context, const DlgNodeCriteria& criteria, const DlgObjID& start,
                                    const DlgObjID& child, int depth, bool skipVisited)
{
    IDSet visited;
    if (!child.IsNull())
        visited.insert(child);
    return HasUnexecutedNode(context, criteria, start, child, depth, visited, skipVisited);
}

bool DlgExecutor::HasUnexecutedNode(DlgContext* context, const DlgNodeCriteria& criteria, const DlgObjID& start,
                                    int depth, bool skipVisited)
{
    return HasUnexecutedNode(context, criteria, start, DlgObjID::GetNull(), depth, skipVisited);
}

bool DlgExecutor::FindDownstreamNode(DlgContext& context, DlgNode* node, DlgChild* child, int32_t typeMask)
{
    Dlg* dlg = context.GetDlg();
    if (dlg == nullptr || (node == nullptr && child == nullptr))
        return false;
    DlgNodeCriteria criteria;
    for (int id = DlgNodeTypeBits::kFirstTypeID; id <= DlgNodeTypeBits::kLastTypeID; ++id) {
        const int32_t bit = DlgNodeTypeBits::Get(id);
        if (bit != 0 && (typeMask & bit) != 0)
            criteria.AddClassID(id);
    }
    const DlgObjID start = child != nullptr ? child->mLink.mDlgObjID : node->mNext.mDlgObjID;

    DownstreamScope& scope = Downstream();
    DownstreamAnswers& table = scope.TableFor(dlg, context.mpInstanceProps, typeMask);
    if (const auto known = table.mAnswers.find(start); known != table.mAnswers.end())
        return !known->second.IsNull();
    ++scope.mDepth;
    Ptr<DlgContext> fresh(new DlgContext(context.mhDlg, DlgContext::eModePassThrough, nullptr, context.mpInstanceProps));
    Search search(fresh.Get(), criteria, start, DlgObjID::GetNull(), false);
    search.mbPrivateContext = true;
    search.mbFirstOnly = true;
    search.mpKnownAnswers = &table.mAnswers;
    RunSearch(search);
    const DlgObjID first = search.mFound.GetSize() > 0 ? search.mFound[0] : DlgObjID::GetNull();
    if (--scope.mDepth == 0) {
        scope.mTables.clear();
    } else if (search.mbStarted && search.mbSingleUpdate) {
        table.mAnswers[start] = first;
    }
    return !first.IsNull() && dlg->FindNode(first) != nullptr;
}
