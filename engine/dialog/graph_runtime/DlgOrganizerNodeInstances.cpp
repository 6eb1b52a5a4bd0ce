/*
 * Runs the nodes that pick one child chain out of several: a conditional takes its first visible
 * case, a sequence plays its elements in order or shuffled, with repeats. On an instance's first
 * update UpdateOrganizer asks ChooseChild for a chain and starts a nested run of it on the
 * executor; later updates step that run until none is left. Init has to come first, since it makes
 * the case or element instances that ChooseChild searches. A sequence also keeps its place, play
 * order and remaining uses in the instance properties, and an instance that finds them there
 * resumes from them.
 */
#include "dialog/graph_runtime/DlgOrganizerNodeInstances.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgBranchNodes.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgContextVisitor.h"
#include "dialog/graph_runtime/DlgInstance.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Random.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"

namespace {

MetaTypeRegistration sOrganizerInstanceTypes(MetaTypeGroup::Dialog, &RegisterOrganizerInstanceTypes);

// These texts go into the state keys a sequence is saved under, so changing one would cut it off
// from values saved under the old text.
constexpr const char* kCompleteCyclesSuffix = "complete cycles";
constexpr const char* kCurElemIndexSuffix = "cur elem index";
constexpr const char* kFinishedSuffix = "finished";
constexpr const char* kFinalShuffleSuffix = "final shuffle";
constexpr const char* kElemDataSuffix = "elem data";
constexpr const char* kElemUsesInCycleSuffix = "elem uses in cycle";

using Elem = DlgNodeSequence::Element;
using ElemDataArray = DCArray<DlgNodeInstanceSequence::ElemInstanceData>;

// In these two modes a visit counts: it is recorded, marks children as died off and spends a
// sequence element's use. In other modes a child is chosen without any of that.
bool RecordsExecutions(int mode)
{
    return mode == DlgContext::eModeRun || mode == DlgContext::eModePassThroughRecord;
}

// The first node of the chain a child heads.
DlgObjID ChainStart(DlgChild& child)
{
    return child.mLink.mDlgObjID;
}

// Stores a state value; a key of another type (a damaged save) is replaced rather than left to
// refuse every later save.
template <class T>
void StoreState(PropertySet& props, Symbol key, const T& value)
{
    MetaClassDescription* wanted = GetMetaClassDescription<T>();
    // Every save after the first finds its own key of the type: one look-up.
    PropertySet::KeyInfo* own = props.GetKeyInfo(key, false, false);
    if (own != nullptr && own->GetValueType() == wanted) {
        own->SetValue(&value, wanted);
        return;
    }
    // Reached when the first look-up found no key of the wanted type. A missing key is left to
    // SetKeyValue; only one that exists with another type is added anew first.
    MetaClassDescription* type = props.GetKeyType(key);
    if (type != nullptr && type != wanted)
        props.AddKey(key, wanted);
    props.SetKeyValue(key, value);
}

} // namespace

// ---- Organizer ----

DlgNodeInstanceOrganizer::~DlgNodeInstanceOrganizer() = default;

// Chooses and starts the chain while the owner is new, then steps it. The choice is made once per
// instance, because the state leaves eStateNew in the same call, whether or not a run was started.
int DlgNodeInstanceOrganizer::UpdateOrganizer(DlgNodeInstance& owner)
{
    // Keeps a run started in this call from being stepped a second time by the block further down.
    bool startedNow = false;
    if (owner.mRunState == DlgNodeInstance::eStateNew) {
        const int mode = owner.mExecutionMode;
        DlgNode* node = owner.GetNode();
        // Recorded before the choice, so this visit is already counted when the children's
        // conditions are evaluated.
        if (RecordsExecutions(mode) && node != nullptr)
            owner.RecordExecution(node->mDlgObjID);
        DlgObjID startID;
        DlgObjID childID;
        ChooseChild(startID, mode, childID, true, RecordsExecutions(mode));
        if (startID.IsNull()) {
            owner.mRunState = DlgNodeInstance::eStateFinished;
        } else {
            const int id = mExecutor.StartInstance(&owner, startID, true);
            Ptr<DlgInstance> run = id != -1 ? mExecutor.GetInstance(id) : Ptr<DlgInstance>();
            // A chain whose first node is gone starts no run: the node has nothing to wait for.
            if (run == nullptr || run->mLastUpdateResult == DlgInstance::eResultDone) {
                owner.mRunState = DlgNodeInstance::eStateFinished;
            } else {
                owner.mRunState = DlgNodeInstance::eStateRunning;
                startedNow = true;
            }
        }
    }
    if (owner.mRunState == DlgNodeInstance::eStateRunning) {
        // The count is tested before stepping, so a run that ends inside UpdateInstances leaves
        // the node waiting until the next update, which then finds no run and finishes.
        if (mExecutor.GetInstanceCount() == 0)
            owner.mRunState = DlgNodeInstance::eStateFinished;
        else if (!startedNow)
            mExecutor.UpdateInstances();
    }
    // The state doubles as the update result: running and waiting are both 2, finished is 3 in
    // both enums. Changing either enum alone would break this.
    return owner.mRunState;
}

int DlgOrganizerNodeInstance::Update()
{
    // Visibility decides only whether the visitors run; a hidden node still goes on to choose and
    // run its chain. While it stays hidden, each update tests it again. A node that is gone has no
    // conditions to test, so its visitors run.
    if (DlgNode* node = GetNode()) {
        if (IsVisible(node, this))
            RunVisitorsOnce();
    } else {
        RunVisitorsOnce();
    }
    // Comes before UpdateOrganizer, so an instance asked to stop before its first update never
    // chooses a child or starts a run.
    StopIfRequested();
    if (mRunState == eStateStopped)
        return eResultEnd;
    return UpdateOrganizer(*this);
}

// ---- Conditional ----

DlgNodeConditional* DlgNodeInstanceConditional::GetConditional() const
{
    // Null both when the node is gone and when it is of another class; callers treat the two
    // alike.
    return dynamic_cast<DlgNodeConditional*>(GetNode());
}

// Makes one instance per case up front and keys it by the case's id rather than its position, so
// cases that change places in the graph still find their own instance.
void DlgNodeInstanceConditional::Init()
{
    DlgNodeInstance::Init();
    mCaseInstances.clear();
    DlgNodeConditional* node = GetConditional();
    if (node == nullptr)
        return;
    for (int i = 0; i < node->mCases.GetNumChildren(); ++i) {
        DlgChild* child = node->mCases.GetChild(i);
        if (child == nullptr)
            continue;
        Ptr<DlgChildInstance> made = CreateChildInstance(child->mDlgObjID);
        if (auto* instance = dynamic_cast<DlgConditionalCaseInstance*>(made.Get()))
            mCaseInstances[child->mDlgObjID] = Ptr<DlgConditionalCaseInstance>(instance);
    }
}

Ptr<DlgChildInstance> DlgNodeInstanceConditional::CreateChildInstance(const DlgObjID& childID)
{
    DlgNode* node = GetNode();
    if (node == nullptr)
        return nullptr;
    Ptr<DlgChildInstance> instance(new DlgConditionalCaseInstance(this, node, childID));
    instance->Init();
    return instance;
}

// The first visible case in graph order wins: with A hidden and both B and C visible, B is taken
// and C is not even tested. With no visible case both ids stay null, and the organizer finishes
// without a run. The mode is ignored because a conditional keeps no position between visits.
void DlgNodeInstanceConditional::ChooseChild(DlgObjID& startID, int /*executionMode*/, DlgObjID& childID,
                                             bool runVisitors, bool markDiedOff)
{
    startID = DlgObjID::GetNull();
    childID = DlgObjID::GetNull();
    DlgNodeConditional* node = GetConditional();
    if (node == nullptr)
        return;
    for (int i = 0; i < node->mCases.GetNumChildren(); ++i) {
        DlgChild* child = node->mCases.GetChild(i);
        if (child == nullptr)
            continue;
        // A case without an instance, such as one added to the graph after Init, is passed over.
        const auto found = mCaseInstances.find(child->mDlgObjID);
        if (found == mCaseInstances.end() || found->second == nullptr)
            continue;
        DlgConditionalCaseInstance* instance = found->second.Get();
        if (!instance->IsVisible(child, instance))
            continue;
        if (runVisitors)
            instance->RunVisitors();
        if (markDiedOff)
            instance->MarkDiedOff(child, instance);
        // A case that heads no chain gives a null start together with its own child id: it counts
        // as chosen, yet nothing is run for it.
        startID = ChainStart(*child);
        childID = child->mDlgObjID;
        return;
    }
}

// ---- Sequence elements ----

DlgNodeInstanceSequence::ElemInstance::ElemInstance(DlgContext* creator, DlgNode* owner, const DlgObjID& childID,
                                                    int32_t usesRemaining)
    : DlgChildInstance(creator, owner, childID), mElemID(childID), miCurNumUsesRemaining(usesRemaining)
{
}

DlgChild* DlgNodeInstanceSequence::ElemInstance::GetElement() const
{
    DlgNode* owner = mpOwner.Get();
    if (owner == nullptr)
        return nullptr;
    // An element stays where it was found unless the graph is edited: that place is tried first.
    DlgChildSet* elements = owner->GetChildSet();
    DlgChild* hinted = elements != nullptr ? elements->GetChild(mElementIndex) : nullptr;
    // The id is compared because an edit may have put another element at the remembered place.
    if (hinted != nullptr && hinted->mDlgObjID == mChildID)
        return hinted;
    int index = -1;
    DlgChildSet* set = owner->FindChildSetContaining(mChildID, nullptr, &index);
    if (set == nullptr)
        return nullptr;
    // Only a position in the node's own child set is remembered, since that is the set the next
    // call looks in first; an index from another set would point at the wrong child.
    if (set == elements)
        mElementIndex = index;
    return set->GetChild(index);
}

bool DlgNodeInstanceSequence::ElemInstance::IsAvailable()
{
    return IsAvailable(GetElement());
}

// Needs both visibility and a use to spend. A count of -1 means unlimited uses and 0 means used
// up. Callers that already hold the element pass it in to save the look-up.
bool DlgNodeInstanceSequence::ElemInstance::IsAvailable(DlgChild* element)
{
    if (element == nullptr)
        return false;
    return IsVisible(element, this) && (miCurNumUsesRemaining > 0 || miCurNumUsesRemaining == -1);
}

bool DlgNodeInstanceSequence::ElemInstance::UseOnce(bool& usesLeft)
{
    return UseOnce(GetElement(), usesLeft);
}

// Returns whether a use could be spent, and through usesLeft whether another remains. Starting
// from 2, the first call leaves 1 and reports more left, the second leaves 0 and reports none left
// but still succeeds, and the third fails. A count of -1 is never lowered.
bool DlgNodeInstanceSequence::ElemInstance::UseOnce(DlgChild* element, bool& usesLeft)
{
    usesLeft = false;
    if (element == nullptr)
        return false;
    if (miCurNumUsesRemaining > 0) {
        --miCurNumUsesRemaining;
        usesLeft = miCurNumUsesRemaining > 0;
        return true;
    }
    if (miCurNumUsesRemaining == -1) {
        usesLeft = true;
        return true;
    }
    return false;
}

// ---- Sequence ----

DlgNodeSequence* DlgNodeInstanceSequence::GetSequence() const
{
    return dynamic_cast<DlgNodeSequence*>(GetNode());
}

// The fields are reset before the state is loaded because LoadState leaves a field alone when its
// key is missing. The keys are registered before InitState, which reads and writes through them.
void DlgNodeInstanceSequence::Init()
{
    DlgNodeInstance::Init();
    mRunState = eStateNew;
    mCurElemIndex = 0;
    mCompleteCycles = 0;
    mElemUsesInCycle = 0;
    mbFinished = false;
    mFinalShuffleElemID = DlgObjID::GetNull();
    RegisterStateKeys();
    InitState();
}

// Restores a saved sequence or builds a new one, then settles on a playable element. The
// ChooseChild call is made for its side effect alone: it moves past elements that are not
// available, while the pass-through mode and the two false flags keep it from spending a use,
// running visitors or marking anything. The ids it returns are dropped.
void DlgNodeInstanceSequence::InitState()
{
    if (HasSavedState())
        LoadState();
    else
        Rebuild();
    DlgObjID startID;
    DlgObjID childID;
    ChooseChild(startID, eModePassThrough, childID, false, false);
    SaveState();
}

Ptr<DlgNodeInstanceSequence::ElemInstance> DlgNodeInstanceSequence::MakeElem(const DlgObjID& id, int32_t uses)
{
    Ptr<ElemInstance> instance(new ElemInstance(this, GetNode(), id, uses));
    instance->Init();
    return instance;
}

Ptr<DlgChildInstance> DlgNodeInstanceSequence::CreateChildInstance(const DlgObjID& childID)
{
    DlgNodeSequence* node = GetSequence();
    if (node == nullptr)
        return nullptr;
    // Stays 1 for an id that is not among the node's elements and for a repeat value without a
    // count.
    int32_t uses = 1;
    if (auto* element = dynamic_cast<Elem*>(node->mElements.FindChild(childID))) {
        const int32_t repeat = element->mRepeat;
        if (repeat == Elem::eIndefinitely) {
            uses = -1;
        } else if (repeat >= Elem::eOne && repeat <= Elem::eSix) {
            // The repeat values from eOne to eSix are consecutive, so eOne gives 1 use and eOne +
            // 2 gives 3.
            uses = repeat - Elem::eOne + 1;
        } else if (!mbRepeatWarned) {
            // No count for it: played once a pass, like a single play.
            mbRepeatWarned = true;
            // Warned about once per instance, since each rebuild of the list comes through here
            // again.
            Dlg* dlg = GetDlg();
            ConsoleLine(0, nullptr) << "Warning, the sequence " << node->mDlgObjID.mID.mCrc64 << " of \""
                                    << (dlg != nullptr ? dlg->mName : String()) << "\" has an element repeat "
                                    << repeat << " without a play count; it plays once a pass";
        }
    }
    return Ptr<DlgChildInstance>(MakeElem(childID, uses));
}

// Null when the sequence is finished, the list is empty or the index lies outside it, as an index
// loaded from saved state may. Callers read null as not available.
Ptr<DlgNodeInstanceSequence::ElemInstance> DlgNodeInstanceSequence::GetCurrentElem() const
{
    if (mbFinished || mCurElemIndex < 0 || mCurElemIndex >= mElemInstances.GetSize())
        return nullptr;
    return mElemInstances[mCurElemIndex];
}

bool DlgNodeInstanceSequence::IsCurrentElemAvailable()
{
    Ptr<ElemInstance> current = GetCurrentElem();
    return current != nullptr && current->IsAvailable();
}

bool DlgNodeInstanceSequence::UseCurrentElem(bool markDiedOff)
{
    Ptr<ElemInstance> current = GetCurrentElem();
    return current != nullptr && UseElem(*current, current->GetElement(), markDiedOff);
}

// Spends one use of the element. It is marked as died off only when that was its last use, so an
// element with unlimited uses is never marked here. The count of uses in the cycle later tells
// AdvanceCurrentElem whether the pass played anything.
bool DlgNodeInstanceSequence::UseElem(ElemInstance& current, DlgChild* element, bool markDiedOff)
{
    bool usesLeft = false;
    const bool ok = current.UseOnce(element, usesLeft);
    if (ok) {
        if (!usesLeft && markDiedOff)
            current.MarkDiedOff(element, &current);
        ++mElemUsesInCycle;
    }
    return ok;
}

// Appends to the list, so Rebuild clears it first. Elements placed first and last keep their graph
// order around the middle group in either playback mode; only the middle group is shuffled.
void DlgNodeInstanceSequence::BuildElemInstances()
{
    DlgNodeSequence* node = GetSequence();
    if (node == nullptr)
        return;
    std::vector<Ptr<ElemInstance>> first, middle, last;
    for (int i = 0; i < node->mElements.GetNumChildren(); ++i) {
        auto* element = dynamic_cast<Elem*>(node->mElements.GetChild(i));
        if (element == nullptr)
            continue;
        Ptr<ElemInstance> instance(dynamic_cast<ElemInstance*>(CreateChildInstance(element->mDlgObjID).Get()));
        if (instance == nullptr)
            continue;
        if (element->mPlayPosition == Elem::eFirst)
            first.push_back(instance);
        else if (element->mPlayPosition == Elem::eLast)
            last.push_back(instance);
        else
            middle.push_back(instance);
    }
    for (auto& instance : first)
        mElemInstances.AppendElement(instance);
    if (node->mPlaybackMode == DlgNodeSequence::eSequential) {
        for (auto& instance : middle)
            mElemInstances.AppendElement(instance);
    } else if (node->mPlaybackMode == DlgNodeSequence::eShuffle) {
        // Keeps the middle element that closed the last shuffle from opening this one, so it is
        // not heard twice running. At least two candidates are needed, or the redraw below would
        // never end. It applies to the first pick only and is switched off after it.
        bool avoid = middle.size() >= 2 && !mFinalShuffleElemID.IsNull();
        bool appended = false;
        while (!middle.empty()) {
            const int n = int(middle.size());
            // Scales the draw to an index: with 4 elements left and f at 0.6, 2.4 is cut to 2. A
            // draw equal to kMaxDraw makes f exactly 1 and gives 4, one past the end, so it is
            // lowered to 3.
            const float f = float(Random::Draw()) / float(Random::kMaxDraw);
            int k = int(float(n) * f);
            if (k > n - 1)
                k = n - 1;
            if (avoid && middle[size_t(k)]->mElemID == mFinalShuffleElemID)
                continue;
            mElemInstances.AppendElement(middle[size_t(k)]);
            middle.erase(middle.begin() + k);
            avoid = false;
            appended = true;
        }
        // Read before the last-placed elements are appended, while the end of the list is still
        // the final shuffled one.
        if (appended)
            mFinalShuffleElemID = mElemInstances[mElemInstances.GetSize() - 1]->mElemID;
    }
    for (auto& instance : last)
        mElemInstances.AppendElement(instance);
    mCurElemIndex = 0;
}

// Starts a new pass with fresh use counts. The number of complete cycles, the finished flag and
// the id that closed the last shuffle carry over; BuildElemInstances needs that id to avoid a
// repeat.
void DlgNodeInstanceSequence::Rebuild()
{
    ClearElemInstances();
    BuildElemInstances();
    mElemUsesInCycle = 0;
    SaveState();
}

// Moves on to the next available element and returns true once mCurElemIndex is on one. It returns
// false when the sequence has finished, when the node is gone or has no elements, or when nothing
// could be played.
bool DlgNodeInstanceSequence::AdvanceCurrentElem()
{
    DlgNodeSequence* node = GetSequence();
    if (node == nullptr || node->mElements.GetNumChildren() == 0)
        return false;
    if (GetCurrentElem() == nullptr) {
        ConsoleLine(0, nullptr) << "Warning, DlgNodeInstanceSequence::AdvanceCurrentElem called when the current "
                                   "element instance is invalid.  Resetting...\n";
        Rebuild();
        Ptr<ElemInstance> current = GetCurrentElem();
        if (current == nullptr)
            return false;
        // The rebuilt list starts at index 0. If that element is not available, the loop below
        // steps past it like any other.
        if (current->IsAvailable())
            return true;
    }
    // Bounds the search when conditions hide every element. With two hidden elements and the index
    // on the second, the first rebuild leads to one full pass over both, the second rebuild
    // follows, and the check in the loop then gives up. Without the bound the loop would not end.
    int rebuilds = 0;
    bool increment = true;
    for (;;) {
        if (increment)
            ++mCurElemIndex;
        increment = true;
        if (rebuilds > 1)
            return false;
        if (mCurElemIndex >= mElemInstances.GetSize()) {
            // A pass in which no element was used does not count as a cycle. This has to precede
            // Rebuild, which sets the use count back to 0.
            if (mElemUsesInCycle > 0)
                ++mCompleteCycles;
            if (node->mLifetimeMode == DlgNodeSequence::eSingleSequence) {
                // From here on GetCurrentElem returns null and ChooseChild picks nothing.
                mbFinished = true;
                mCurElemIndex = 0;
                return false;
            }
            Rebuild();
            ++rebuilds;
            // Rebuild has already set the index to 0; stepping again would skip the first element
            // of the new pass.
            increment = false;
            continue;
        }
        if (mElemInstances[mCurElemIndex]->IsAvailable())
            return true;
    }
}

// Picks the current element, advancing first if it cannot be played. In a recording mode it also
// spends a use and moves ahead when the element has none left, so the saved position is that of
// the next visit and not of the chain now starting.
void DlgNodeInstanceSequence::ChooseChild(DlgObjID& startID, int executionMode, DlgObjID& childID, bool runVisitors,
                                          bool markDiedOff)
{
    childID = DlgObjID::GetNull();
    startID = DlgObjID::GetNull();
    if (mbFinished)
        return;
    // The current element is looked up once and its instance and model kept for the whole visit.
    Ptr<ElemInstance> current = GetCurrentElem();
    DlgChild* element = current != nullptr ? current->GetElement() : nullptr;
    bool available = current != nullptr && current->IsAvailable(element);
    if (!available) {
        available = AdvanceCurrentElem();
        SaveState();
        // The advance may have rebuilt the list, so the instance and its element are both fetched
        // again.
        current = GetCurrentElem();
        element = current != nullptr ? current->GetElement() : nullptr;
    }
    if (available && element != nullptr) {
        if (runVisitors)
            current->RunVisitors();
        // Copied out before the advance below, which may rebuild the list or finish the sequence;
        // the ids still name the element chosen for this visit.
        startID = ChainStart(*element);
        childID = element->mDlgObjID;
    }
    if (RecordsExecutions(executionMode)) {
        if (available && current != nullptr) {
            UseElem(*current, element, markDiedOff);
            // An element that can still be played stays current, so one with 3 uses is played on
            // three visits in a row, as long as it remains visible, before the sequence moves on.
            if (!current->IsAvailable(element))
                AdvanceCurrentElem();
        }
        SaveState();
    }
}

// A finished sequence is hidden even when its own conditions hold, so the visitors in Update do
// not run for it.
bool DlgNodeInstanceSequence::IsVisible(DlgStatePropKeyOwner* keys, DlgContext* context)
{
    return DlgNodeInstance::IsVisible(keys, context) && !mbFinished;
}

// ---- Sequence state ----

void DlgNodeInstanceSequence::RegisterStateKeys()
{
    DlgNode* node = GetNode();
    if (node == nullptr)
        return;
    const DlgObjID& id = node->mDlgObjID;
    node->RegisterStateKey(id, eKeyCompleteCycles, String(kCompleteCyclesSuffix));
    node->RegisterStateKey(id, eKeyCurElemIndex, String(kCurElemIndexSuffix));
    node->RegisterStateKey(id, eKeyFinished, String(kFinishedSuffix));
    node->RegisterStateKey(id, eKeyFinalShuffle, String(kFinalShuffleSuffix));
    node->RegisterStateKey(id, eKeyElemData, String(kElemDataSuffix));
    node->RegisterStateKey(id, eKeyElemUsesInCycle, String(kElemUsesInCycleSuffix));
    // The bound takes eKeyElemUsesInCycle as the highest key index; a key numbered after it would
    // be registered but not kept here.
    for (int index = 0; index <= eKeyElemUsesInCycle; ++index)
        mStateKeys[index] = node->GetStateKey(index);
}

Symbol DlgNodeInstanceSequence::StateKey(DlgNode& node, int index) const
{
    // The keys follow from the node's id, which its instance shares for life.
    const Symbol& kept = mStateKeys[index];
    // The kept key is empty until RegisterStateKeys has run on this instance, and the node is
    // asked instead.
    return kept.IsEmpty() ? node.GetStateKey(index) : kept;
}

bool DlgNodeInstanceSequence::HasSavedState()
{
    DlgNode* node = GetNode();
    if (node == nullptr || mpInstanceProps == nullptr)
        return false;
    // The cycle count stands for the whole state, because SaveState writes it together with the
    // other values.
    return mpInstanceProps->ExistKey(node->GetStateKey(eKeyCompleteCycles), true);
}

// Does nothing without a node or a property set; the sequence then works from its fields alone and
// leaves no state behind.
void DlgNodeInstanceSequence::SaveState()
{
    DlgNode* node = GetNode();
    PropertySet* props = mpInstanceProps;
    if (node == nullptr || props == nullptr)
        return;
    // The casts fix the type StoreState is instantiated with, and so the type of the key, whatever
    // integer type the field has.
    StoreState(*props, StateKey(*node, eKeyCompleteCycles), int32_t(mCompleteCycles));
    StoreState(*props, StateKey(*node, eKeyCurElemIndex), int32_t(mCurElemIndex));
    StoreState(*props, StateKey(*node, eKeyFinished), mbFinished);
    StoreState(*props, StateKey(*node, eKeyFinalShuffle), mFinalShuffleElemID);
    StoreState(*props, StateKey(*node, eKeyElemUsesInCycle), int32_t(mElemUsesInCycle));
    // Refilled in place: a visit saves without growing an array of its own.
    ElemDataArray& data = mSavedElemData;
    data.ClearElements();
    // Written in play order, so a shuffled pass resumes in the order it was dealt.
    for (int i = 0; i < mElemInstances.GetSize(); ++i) {
        const ElemInstance& element = *mElemInstances[i];
        data.AppendElement(ElemInstanceData{element.mElemID, element.miCurNumUsesRemaining});
    }
    StoreState(*props, StateKey(*node, eKeyElemData), data);
}

// Restores the fields and then the element list. The list is checked against the node last, since
// Rebuild replaces both it and the current index.
void DlgNodeInstanceSequence::LoadState()
{
    DlgNode* node = GetNode();
    PropertySet* props = mpInstanceProps;
    if (node == nullptr || props == nullptr)
        return;
    // A key of another type (a damaged save) reads as missing and leaves its field alone.
    props->GetKeyValue(node->GetStateKey(eKeyCompleteCycles), mCompleteCycles);
    props->GetKeyValue(node->GetStateKey(eKeyCurElemIndex), mCurElemIndex);
    props->GetKeyValue(node->GetStateKey(eKeyFinished), mbFinished);
    props->GetKeyValue(node->GetStateKey(eKeyFinalShuffle), mFinalShuffleElemID);
    props->GetKeyValue(node->GetStateKey(eKeyElemUsesInCycle), mElemUsesInCycle);
    ClearElemInstances();
    ElemDataArray data;
    // The list is left empty here. The ChooseChild call in InitState then finds no current element
    // and, unless the sequence is finished, AdvanceCurrentElem rebuilds it.
    if (!props->GetKeyValue(node->GetStateKey(eKeyElemData), data))
        return;
    // Made directly with the saved count; CreateChildInstance would give each element its full
    // number of uses again.
    for (int i = 0; i < data.GetSize(); ++i)
        mElemInstances.AppendElement(MakeElem(data[i].mElemID, data[i].miCurNumUsesRemaining));
    if (!ElemInstancesMatchNode())
        Rebuild();
}

// Compares the number of elements and looks up each saved id, but not the order, which a shuffle
// or a play position may make differ from the graph's. A missing sequence node counts as a match
// because a rebuild could make nothing from it.
bool DlgNodeInstanceSequence::ElemInstancesMatchNode()
{
    DlgNodeSequence* node = GetSequence();
    if (node == nullptr)
        return true;
    if (mElemInstances.GetSize() != node->mElements.GetNumChildren())
        return false;
    for (int i = 0; i < mElemInstances.GetSize(); ++i) {
        if (node->mElements.FindChild(mElemInstances[i]->mElemID) == nullptr)
            return false;
    }
    return true;
}

// ---- Visits and descriptions ----

void DlgNodeInstanceConditional::Accept(DlgContextVisitor& visitor)
{
    visitor.VisitConditional(this);
}

void DlgNodeInstanceSequence::Accept(DlgContextVisitor& visitor)
{
    visitor.VisitSequence(this);
}

void MetaType<DlgNodeInstanceSequence::ElemInstanceData>::InitMetaDescription(MetaClassDescription& d)
{
    using D = DlgNodeInstanceSequence::ElemInstanceData;
    // Static because the description is handed the addresses of these entries and not copies.
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mElemID", Meta::OffsetIn(&D::mElemID), 0, &GetMetaClassDescription<DlgObjID>);
    Meta::InitMember(sMembers[1], "miCurNumUsesRemaining", Meta::OffsetIn(&D::miCurNumUsesRemaining), 0,
                     &GetMetaClassDescription<int>);
    d.AddMember(&sMembers[0]);
    d.AddMember(&sMembers[1]);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &Meta::MetaOperation_SerializeDefault, nullptr},
        {eMetaOp_ObjectState, &Meta::MetaOperation_ObjectStateDefault, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

// The results are dropped: asking for each description is enough to have it set up, for the saved
// element record and for the array of them that SaveState stores.
void RegisterOrganizerInstanceTypes()
{
    GetMetaClassDescription<DlgNodeInstanceSequence::ElemInstanceData>();
    GetMetaClassDescription<DCArray<DlgNodeInstanceSequence::ElemInstanceData>>();
}
