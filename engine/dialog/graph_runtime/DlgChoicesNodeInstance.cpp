/*
 * Runs a choices node: it works out which choices are visible, offers those whose chain leads to
 * an action, and turns a taken one into a jump of the run. Update does this once and finishes
 * without waiting for the pick. The offers live in a table shared by all runs, keyed by run id and
 * then by node id, where UpdateChoices tests their conditions on each pass. A taken choice becomes
 * a jump request on the run's queue, and all offers of its node are withdrawn. The table has no
 * lock, so its users must not run at the same time. ClearAllChoices drops what a run still has
 * there.
 */
#include "dialog/graph_runtime/DlgChoicesNodeInstance.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgContextVisitor.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgNodeCriteria.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgObjectPropsMap.h"
#include "dialog/graph_runtime/DlgFlowNodeInstances.h"
#include "dialog/graph_runtime/DlgRequestQueue.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"

#include <map>
#include <set>
#include <vector>

namespace {

using ChoiceList = DlgNodeInstanceChoices::ChoiceList;
// By the node id's 64-bit value, so that a pass visits nodes in ascending id order.
using ChoiceSet = std::map<uint64_t, ChoiceList>;

// The offers of one run. The lists hold references, so an offered choice lives at least until its
// list is removed.
struct RunChoices {
    ChoiceSet mActive;
    ChoiceSet mPending;  // nothing offers into it; kept so that clearing it has a place
};

// A static inside the function, so the table exists at the first call, whatever the order of
// start-up.
std::map<int32_t, RunChoices>& Offers()
{
    static std::map<int32_t, RunChoices> sOffers;
    return sOffers;
}

// Runs that offer a choice waiting for input; a run leaves it when it retires.
std::set<int32_t>& WaitingRuns()
{
    static std::set<int32_t> sRuns;
    return sRuns;
}

// Looking up an unknown run creates an empty entry for it, which stays until ClearAllChoices. The
// reference remains good while other runs come and go, since a map does not move its entries.
ChoiceSet& GetChoiceSet(int32_t runID, bool pending)
{
    RunChoices& run = Offers()[runID];
    return pending ? run.mPending : run.mActive;
}

// The key is taken by value on purpose: ClearAllChoices passes the key of the very entry that is
// erased here.
void RemoveChoiceList(ChoiceSet& set, uint64_t nodeKey)
{
    const auto found = set.find(nodeKey);
    if (found == set.end())
        return;
    // Moved out first: releasing a choice may release the node instance that offered it.
    ChoiceList list = std::move(found->second);
    set.erase(found);
    for (int i = 0; i < list.GetSize(); ++i)
        list[i] = nullptr;
}

// Drops the choice without a word when its choices instance or its owner node is missing, so
// PresentChoices has to set mpChoicesInstance first.
void AddActiveChoice(DlgChoiceInstance* choice)
{
    DlgNode* node = choice->mpOwner.Get();
    if (choice->mpChoicesInstance == nullptr || node == nullptr)
        return;
    // The choices instance's miUniqueID serves as the run id. UpdateChoices looks under the id of
    // the run it is given, so the two must be equal for an offer to be found.
    ChoiceSet& set = GetChoiceSet(choice->mpChoicesInstance->miUniqueID, false);
    set[node->mDlgObjID.mID.mCrc64].AppendElement(Ptr<DlgChoiceInstance>(choice));
}

// Criteria for the executor's searches, by class flags, by class id or by both. A class id of 0
// adds none and leaves only the flags to test.
DlgNodeCriteria MakeCriteria(int32_t classFlags, int classID)
{
    DlgNodeCriteria criteria;
    criteria.mTestType.mVal = DlgNodeCriteria::eRequired;
    criteria.mFlagsThreshold.mVal = DlgNodeCriteria::eAny;
    criteria.mCriteriaThreshold.mVal = DlgNodeCriteria::eAny;
    criteria.mDefaultResult.mVal = DlgNodeCriteria::eDefaultToNotPass;
    criteria.mClassFlags = Flags(classFlags);
    if (classID != 0)
        criteria.AddClassID(classID);
    return criteria;
}

// The child's instance, made by a temporary instance of the choices node on the run, when it is
// visible there; null otherwise.
Ptr<DlgChildInstance> VisibleChildInstance(DlgNodeChoices& node, DlgChild* child, DlgContext* run)
{
    // A child without a link has no chain to jump to, so it counts as not visible.
    if (child == nullptr || child->mLink.mDlgObjID.IsNull())
        return nullptr;
    Ptr<DlgNodeInstance> temporary = node.CreateInstance(run);
    if (temporary == nullptr)
        return nullptr;
    Ptr<DlgChildInstance> instance = temporary->CreateChildInstance(child->mDlgObjID);
    if (instance == nullptr || !instance->IsVisible(child, run))
        return nullptr;
    return instance;
}

// A wait that nothing but a pick can end: its conditions are all waits without end.
bool OnlyAPickEnds(const DlgNode* node)
{
    // The cast of a null node gives null, so a choices node with nothing after it is not a wait. A
    // wait without conditions is refused as well; the loop below would find nothing against it and
    // answer true.
    const auto* wait = dynamic_cast<const DlgNodeWait*>(node);
    if (wait == nullptr || wait->GetNumConditions() == 0)
        return false;
    for (int i = 0; i < wait->GetNumConditions(); ++i) {
        const auto* time = dynamic_cast<const DlgConditionTime*>(wait->GetCondition(i));
        if (time == nullptr || time->mDurationClass != DlgConditionTime::eIndefinitely)
            return false;
    }
    return true;
}

} // namespace

// ---- The node instance ----

DlgNodeInstanceChoices::DlgNodeInstanceChoices(DlgContext* creator, DlgNode* node) : DlgNodeInstance(creator, node) {}

DlgNodeInstanceChoices::~DlgNodeInstanceChoices() = default;

// The visitor learns from the method called that it has met a choices node.
void DlgNodeInstanceChoices::Accept(DlgContextVisitor& visitor)
{
    visitor.VisitChoices(this);
}

// Does its work on the first call in run mode: withdraw old offers, collect, present, finish. A
// stopped instance gives eResultEnd, and so does a node that would leave the run waiting for a
// pick that cannot come.
int DlgNodeInstanceChoices::Update()
{
    DlgNode* node = GetNode();
    // Visibility holds back only the visitors; the steps below go on either way. An instance whose
    // node is gone still runs them.
    if (!mbVisitorsRun && (node == nullptr || IsVisible(node, this)))
        RunVisitorsOnce();
    StopIfRequested();
    if (mRunState == eStateStopped)
        return eResultEnd;
    // In any mode but eModeRun the node is passed without touching the offers. The recording mode
    // notes the node once, while the state is still new.
    if (mExecutionMode != eModeRun) {
        if (mExecutionMode == eModePassThroughRecord && mRunState == eStateNew && node != nullptr)
            RecordExecution(node->mDlgObjID);
        mRunState = eStateFinished;
        return eResultFinished;
    }
    // Later calls give the state back as the result, so the choices are not offered a second time.
    if (mRunState != eStateNew)
        return mRunState;
    if (node != nullptr) {
        RecordExecution(node->mDlgObjID);
        // An earlier visit's offers are withdrawn before the new ones are made.
        ClearNodeChoices(this, node->mDlgObjID, false);
        ClearNodeChoices(this, node->mDlgObjID, true);
    }
    DCArray<DlgObjID> visible;
    CollectVisibleChoices(visible);
    PresentChoices(visible);
    mRunState = eStateFinished;
    // Asked after presenting, because the check looks at the offers actually made, and a visible
    // choice may have been left out.
    if (node != nullptr && EndsWithNothingToOffer(*node, visible.GetSize()))
        return eResultEnd;
    return eResultFinished;
}

// True only when the node has no offer in the table and the next node is a wait that only a pick
// ends. With any other node next, the run can go on without a choice.
bool DlgNodeInstanceChoices::EndsWithNothingToOffer(DlgNode& node, int visibleCount)
{
    const ChoiceSet& offers = GetChoiceSet(miUniqueID, false);
    if (const auto found = offers.find(node.mDlgObjID.mID.mCrc64); found != offers.end() && found->second.GetSize() > 0)
        return false;
    // A run that waits next for a pick that cannot come would wait for ever, with nothing said.
    Dlg* dlg = GetDlg();
    if (dlg == nullptr || !OnlyAPickEnds(dlg->ResolveLink(node.mNext)))
        return false;
    ConsoleLine line(0, nullptr);
    line << "Dialog graph \"" << dlg->mName << "\": ";
    // 0 means that the chain is not directly under a folder's child, and then the message names no
    // part.
    if (const int part = dlg->GetChainNumber(node.mDlgObjID); part > 0)
        line << "part " << part;
    else
        line << "a choices node";
    // The count tells the two causes apart: 0 visible blames the conditions, while 2 visible with
    // none offered means that neither chain reaches an action.
    line << " has no choice to offer (" << (visibleCount == 0 ? "the condition of each is false" : "none leads anywhere")
         << "), so nothing can be picked; the run ends";
    return true;
}

// Looks for the id among the choices, then the pre-choices, then the post-choices, and makes the
// instance from the first set that has it. Null when no set does or the node is not a choices
// node.
Ptr<DlgChildInstance> DlgNodeInstanceChoices::CreateChildInstance(const DlgObjID& childID)
{
    auto* node = dynamic_cast<DlgNodeChoices*>(GetNode());
    if (node == nullptr)
        return nullptr;
    DlgChildSet* sets[] = {&node->mChoices, &node->mPreChoice, &node->mPostChoice};
    for (DlgChildSet* set : sets) {
        DlgChild* child = set->FindChild(childID);
        if (child == nullptr)
            continue;
        Ptr<DlgChildInstance> instance = child->CreateInstance(this, node);
        // The plain children initialise their own instances; a choice is initialised here.
        if (instance != nullptr && set == &node->mChoices)
            instance->Init();
        return instance;
    }
    return nullptr;
}

// Gives the ids in the order of the node's choice set, which is also the order in which
// PresentChoices offers them.
void DlgNodeInstanceChoices::CollectVisibleChoices(DCArray<DlgObjID>& ids)
{
    ids.ClearElements();
    auto* node = dynamic_cast<DlgNodeChoices*>(GetNode());
    if (node == nullptr)
        return;
    for (int i = 0; i < node->mChoices.GetNumChildren(); ++i) {
        auto* choice = dynamic_cast<DlgChoice*>(node->mChoices.GetChild(i));
        if (choice == nullptr)
            continue;
        // Made for the test only and released at the end of this turn; PresentChoices makes
        // another instance for the offer.
        Ptr<DlgChildInstance> instance = CreateChildInstance(choice->mDlgObjID);
        if (instance != nullptr && instance->IsVisible(choice, instance.Get()))
            ids.AppendElement(choice->mDlgObjID);
    }
}

// Runs two searches for each choice: one to see whether its chain reaches an action, one to gather
// the properties that go with the offer. Ids that are no longer in the node are skipped.
void DlgNodeInstanceChoices::PresentChoices(const DCArray<DlgObjID>& ids)
{
    auto* node = dynamic_cast<DlgNodeChoices*>(GetNode());
    if (node == nullptr)
        return;
    int inputCount = 0;
    Handle<PropertySet> defaults{String(DlgSystemSettings::kChoicePresentationFile)};
    for (int i = 0; i < ids.GetSize(); ++i) {
        auto* choice = dynamic_cast<DlgChoice*>(node->mChoices.FindChild(ids[i]));
        if (choice == nullptr)
            continue;
        const DlgNodeCriteria actionCriteria = MakeCriteria(DlgNode::kTypeAction, 0);
        const DlgNodeCriteria scanCriteria = MakeCriteria(0, 7);

        // A choice whose chain never acts is not worth offering.
        Ptr<DlgContext> search = new DlgContext(this);
        search->mExecutionMode = eModePassThrough;
        const bool acts = mExecutor.FindFirstNode(search.Get(), actionCriteria, choice->mLink.mDlgObjID,
                                                  DlgObjID::GetNull(), false) != nullptr;

        Ptr<DlgContext> scan = new DlgContext(this);
        scan->mExecutionMode = eModePassThrough;
        Ptr<DlgContextVisitor> visitor = scan->AddVisitor(DlgVisitorPropCollectorFactory::Get());
        auto* collector = dynamic_cast<DlgVisitorPropCollector*>(visitor.Get());
        if (collector != nullptr) {
            collector->mPropsKind = 1;
            // Fills the collector's filter with the keys of the default presentation set. When
            // that set cannot be had, the filter stays as it was made.
            if (PropertySet* presentation = defaults.GetObject(); presentation != nullptr && collector->mpKeyFilter)
                collector->mpKeyFilter->ImportKeysFrom(*presentation, true, false, Handle<PropertySet>());
        }
        // The node found is ignored. The search is run for what the collector gathers on the way,
        // starting at this node and going through this choice.
        mExecutor.FindFirstNode(scan.Get(), scanCriteria, node->mDlgObjID, choice->mDlgObjID, false);

        if (!acts)
            continue;
        Ptr<DlgChildInstance> made = choice->CreateInstance(this, node);
        auto* offered = dynamic_cast<DlgChoiceInstance*>(made.Get());
        if (offered == nullptr)
            continue;
        // These three fields let the offer find its graph, node and choice again later, and
        // AddActiveChoice refuses an offer without the first.
        offered->mpChoicesInstance = this;
        offered->mChoicesNodeID = node->mDlgObjID;
        offered->mChoiceID = choice->mDlgObjID;
        // Copied into the offer, since the collector belongs to a scan that ends with this turn of
        // the loop.
        offered->SetPresentationProps(collector != nullptr ? collector->mpCollectedProps.get() : nullptr);
        AddActiveChoice(offered);
        // Only the answer matters, not the number: a choice without an input id is still offered
        // but does not make the run wait for input.
        int32_t uid = -1;
        if (offered->GetInputUID(uid))
            ++inputCount;
    }
    if (inputCount > 0)
        WaitingRuns().insert(miUniqueID);
}

// Withdraws the offers of one node. It does not take the run out of the waiting runs; only
// ClearAllChoices does that.
void DlgNodeInstanceChoices::ClearNodeChoices(DlgContext* context, const DlgObjID& nodeID, bool pending)
{
    if (context == nullptr)
        return;
    RemoveChoiceList(GetChoiceSet(context->miUniqueID, pending), nodeID.mID.mCrc64);
}

// Tests each offer of the run and acts on those whose conditions hold. For a choice linking to A,
// with a visible pre-choice to P and post-choice to Q, the request jumps to P with A and Q
// pending. Without the pre-choice it jumps to A with Q pending; with neither it jumps to A and
// names no pending nodes.
void DlgNodeInstanceChoices::UpdateChoices(DlgContext* run)
{
    if (run == nullptr)
        return;
    const int32_t runID = run->miUniqueID;
    GetChoiceSet(runID, true);
    // Nothing below adds or removes offers until the withdrawals after the pass, so the live lists
    // are walked as they are (a frame allocates nothing unless a choice is taken).
    ChoiceSet& active = GetChoiceSet(runID, false);
    // Erasing a list during the pass would break the loops over it, so the keys wait here. A key
    // may come twice when two choices of one node are taken; the second removal then finds
    // nothing.
    std::vector<uint64_t> keysToClear;
    for (auto& [nodeKey, list] : active) {
        for (int i = 0; i < list.GetSize(); ++i) {
            // Held: the visits of a taken choice may run game code.
            Ptr<DlgChoiceInstance> offered = list[i];
            if (offered == nullptr || !offered->EvaluateConditions(run))
                continue;
            // Null when the graph, node or choice is gone. No jump is asked for then, but the
            // offers are still withdrawn.
            if (DlgChoice* choice = offered->GetChoice()) {
                offered->RunVisitors();
                offered->MarkDiedOff(choice, run);
                // The visitors and the died-off mark come before this test, so they take effect
                // even for a run without a queue.
                if (DlgRequestQueue* queue = run->GetRequests()) {
                    DlgRequest* request = queue->Add(DlgRequest::eJump, DlgFlowNodeInstance::kJumpRequestPriority);
                    DlgObjID target = choice->mLink.mDlgObjID;
                    DCArray<DlgObjID> pendingNodes;
                    if (DlgNodeChoices* node = offered->GetChoicesNode()) {
                        DlgChild* pre = node->GetFirstPreChoice();
                        if (Ptr<DlgChildInstance> instance = VisibleChildInstance(*node, pre, run)) {
                            // The pre-choice takes over as the target, and the choice's own chain
                            // moves to the front of the pending nodes.
                            target = pre->mLink.mDlgObjID;
                            pendingNodes.AppendElement(choice->mLink.mDlgObjID);
                            instance->RunVisitors();
                            instance->MarkDiedOff(pre, run);
                        }
                        DlgChild* post = node->GetFirstPostChoice();
                        if (Ptr<DlgChildInstance> instance = VisibleChildInstance(*node, post, run)) {
                            // Added last, so that it stands behind the choice's chain when a
                            // pre-choice put that among the pending nodes.
                            pendingNodes.AppendElement(post->mLink.mDlgObjID);
                            instance->RunVisitors();
                            instance->MarkDiedOff(post, run);
                        }
                    }
                    request->mArgs.SetKeyValue(Symbol(DlgRequestQueue::kJumpTargetKey), target);
                    if (pendingNodes.GetSize() > 0)
                        request->mArgs.SetKeyValue(Symbol(DlgRequestQueue::kPendingNodesKey), pendingNodes);
                }
            }
            // The key stands for the whole node, so taking one choice also withdraws the others
            // offered beside it.
            keysToClear.push_back(nodeKey);
        }
    }
    for (uint64_t key : keysToClear) {
        RemoveChoiceList(GetChoiceSet(runID, false), key);
        RemoveChoiceList(GetChoiceSet(runID, true), key);
    }
}

void DlgNodeInstanceChoices::ClearAllChoices(DlgContext* run)
{
    if (run != nullptr)
        ClearAllChoices(run->miUniqueID);
}

// Works from the id alone, so it can be used when the run's context is no longer at hand. A run
// without offers is still taken out of the waiting runs.
void DlgNodeInstanceChoices::ClearAllChoices(int32_t runID)
{
    WaitingRuns().erase(runID);
    const auto found = Offers().find(runID);
    if (found == Offers().end())
        return;
    // Moved out first: releasing the choices may run destructors that look at the offers.
    RunChoices gone = std::move(found->second);
    Offers().erase(found);
    // Starts again from the first entry each time, because RemoveChoiceList erases the entry it is
    // given and an iterator to it would not survive.
    for (ChoiceSet* set : {&gone.mActive, &gone.mPending})
        while (!set->empty())
            RemoveChoiceList(*set, set->begin()->first);
}

void DlgNodeInstanceChoices::GetActiveChoices(DlgContext* run, DCArray<Ptr<DlgChoiceInstance>>& out)
{
    // Emptied before the run is tested, so a null run gives an empty list and not the caller's old
    // one.
    out.ClearElements();
    if (run != nullptr)
        GetActiveChoices(run->miUniqueID, out);
}

// Uses find, so that asking about an unknown run creates no entry. The choices come by ascending
// node id, and within a node in the order offered. The list holds references, so they outlive a
// withdrawal.
void DlgNodeInstanceChoices::GetActiveChoices(int32_t runID, DCArray<Ptr<DlgChoiceInstance>>& out)
{
    out.ClearElements();
    const auto found = Offers().find(runID);
    if (found == Offers().end())
        return;
    for (const auto& [nodeKey, list] : found->second.mActive)
        for (int i = 0; i < list.GetSize(); ++i)
            if (list[i] != nullptr)
                out.AppendElement(list[i]);
}

// Says whether a choice with an input id has been offered since the run was last cleared. A pick
// does not turn it back to false.
bool DlgNodeInstanceChoices::IsWaitingForInput(int32_t runID)
{
    return WaitingRuns().count(runID) != 0;
}

// ---- One offered choice ----

DlgChoiceInstance::DlgChoiceInstance(DlgContext* creator, DlgNode* choicesNode, const DlgObjID& choiceID,
                                     DlgChoice* choice)
    : DlgConditionSetInstance(choice), DlgChildInstance(creator, choicesNode, choiceID),
      mChoicesNodeID(DlgObjID::GetNull()), mChoiceID(DlgObjID::GetNull())
{
}

// Lets go of the node instance first, while the choice's other members are still whole, since this
// may be what ends that instance.
DlgChoiceInstance::~DlgChoiceInstance()
{
    mpChoicesInstance = nullptr;
}

// Looked up by id on each call and not kept as a pointer, so a node taken out of the graph gives
// null. Callers have to expect that.
DlgNodeChoices* DlgChoiceInstance::GetChoicesNode() const
{
    if (mpChoicesInstance == nullptr)
        return nullptr;
    Dlg* dlg = mpChoicesInstance->GetDlg();
    return dlg != nullptr ? dynamic_cast<DlgNodeChoices*>(dlg->FindNode(mChoicesNodeID)) : nullptr;
}

DlgChoice* DlgChoiceInstance::GetChoice() const
{
    DlgNodeChoices* node = GetChoicesNode();
    return node != nullptr ? dynamic_cast<DlgChoice*>(node->mChoices.FindChild(mChoiceID)) : nullptr;
}

// Replaces what was there: null leaves the properties empty, anything else is imported into the
// choice's own set.
void DlgChoiceInstance::SetPresentationProps(PropertySet* props)
{
    mPresentationProps.ClearAll();
    if (props != nullptr)
        mPresentationProps.ImportKeysFrom(*props, true, true, Handle<PropertySet>());
}

// Searches from the choices node through this choice for the first exchange node and takes its
// text. The text is empty when the graph is not loaded or no exchange is found.
String DlgChoiceInstance::GetFirstLineText()
{
    if (mpChoicesInstance == nullptr || mpChoicesInstance->mhDlg.GetObject() == nullptr)
        return String();
    // Made from the graph's handle with no run behind it, in pass-through mode, so asking for the
    // text does not go through the run's own context.
    Ptr<DlgContext> search = new DlgContext(mpChoicesInstance->mhDlg, DlgContext::eModePassThrough, nullptr, nullptr);
    DlgExecutor executor;
    const DlgNodeCriteria criteria = MakeCriteria(0, DlgNodeExchange::kTypeID);
    auto* exchange = dynamic_cast<DlgNodeExchange*>(
        executor.FindFirstNode(search.Get(), criteria, mChoicesNodeID, mChoiceID, false));
    String text;
    if (exchange != nullptr)
        exchange->GetFirstLineText(text);
    return text;
}

// A choice's instance waits for its conditions; the plain builder when one is installed.
DlgChildInstance* DlgChoice::CreateInstance(DlgContext* parent, DlgNode* owner)
{
    // Handed back as a bare pointer; the callers here put it into a Ptr at once, which then holds
    // it.
    return new DlgChoiceInstance(parent, owner, mDlgObjID, this);
}
