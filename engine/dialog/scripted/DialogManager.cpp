/*
 * Owns the dialog runs from the request to their destruction and drives them once per frame. A
 * requested dialog waits in a single starting slot and requested solo items in a map of pending
 * runs; Update updates the running ones, removes and destroys those that ended, then starts what
 * waits. Running instances are held in a map for lookup by id and in an array sorted by id for the
 * walk, and AddRunning and RemoveRunning change the two together. A generation counter tells the
 * walk that the runs changed under it. Instances are destroyed through DialogInstance::Destroy, so
 * that one still inside its own call can outlast it.
 */
#include "dialog/scripted/DialogManager.h"

#include "dialog/scripted/DialogDialogInstance.h"
#include "dialog/scripted/DialogInstance.h"
#include "dialog/scripted/DialogItemInstance.h"
#include "dialog/scripted/DialogResource.h"
#include "dialog/scripted/DialogUI.h"
#include "foundation/ConsoleLine.h"

#include <cstring>

#include "resources/HandleObjectInfo.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "script/ScriptManager.h"

Handle<PropertySet> GetRuntimeDialogLogicProps()
{
    return SaveGame::GetRuntimeProperties(String(DialogManager::kRuntimePropsName));
}

DialogManager& DialogManager::Get()
{
    // Built on the first call; its destructor, at program exit, clears whatever runs are left.
    static DialogManager sManager;
    return sManager;
}

namespace {

const char* const kManagerChannel = "Dialog System";

void NotifyNewChoices(int32_t id)
{
    DialogUI::Get().CallNewChoiceCallbacks(id);
}

}  // namespace

DialogManager::~DialogManager()
{
    ClearAllDialogs();
}

// The entry is flagged as non-purgable so that the dialog state kept in the runtime set is not
// dropped between uses. Without an entry nothing is done.
void DialogManager::InitRuntimeDialogLogic()
{
    Handle<PropertySet> runtime = GetRuntimeDialogLogicProps();
    if (HandleObjectInfo* entry = runtime.GetHandleObjectInfo())
        entry->SetNonPurgable(true);
}

void DialogManager::Shutdown()
{
    InitRuntimeDialogLogic();
    // Runs go before the state is cleared, so that what a run writes while it is destroyed here
    // does not survive the clear.
    ClearAllDialogs();
    ClearRuntimeState();
}

void DialogManager::Update()
{
    PruneStateSets();

    // A run's callbacks may queue, stop or clear runs while it updates; when the runs changed, the
    // walk goes on after the id it was at, and a run that is gone is not looked at again.
    mEndedIDs.Clear();
    uint32_t generation = mInstancesGeneration;
    for (int32_t i = 0; i < mRunOrder.GetSize();) {
        // Copied by value, because the update below may shift or shrink the array and a reference
        // into it would then point at another entry.
        const RunEntry entry = mRunOrder[i];
        if (entry.mpInstance == nullptr) {
            if (entry.mID == mCurrentID)
                mCurrentID = -1;
            ++i;
            continue;
        }
        entry.mpInstance->Update();
        if (generation != mInstancesGeneration) {
            generation = mInstancesGeneration;
            // With ids 3, 5, 8 and the walk at 5, removing run 3 puts 5 at place 0, and the walk
            // goes on to 8. If 5 went as well, place 0 already holds 8, and the walk continues
            // there without stepping on.
            const int32_t place = FindRunPlace(entry.mID);
            const bool same = place < mRunOrder.GetSize() && mRunOrder[place].mID == entry.mID;
            // The instance is compared as well as the id, by address only: the old one may be
            // destroyed by now, so nothing may be read from it before this test has passed.
            if (!same || mRunOrder[place].mpInstance != entry.mpInstance) {
                i = same ? place + 1 : place;
                continue;
            }
            i = place;
        }
        if (entry.mpInstance->IsEnded())
            mEndedIDs.Add(entry.mID);
        ++i;
    }
    // Every ended run leaves the map before any is deleted.
    mEndedInstances.Clear();
    for (const int32_t id : mEndedIDs) {
        const auto found = mInstances.find(id);
        // A null goes in when the id is no longer in the map, so that both lists keep the same
        // length and index i means the same run in each.
        mEndedInstances.Add(found != mInstances.end() ? found->second : nullptr);
        RemoveRunning(id);
    }
    for (int32_t i = 0; i < mEndedIDs.GetSize(); ++i) {
        const int32_t id = mEndedIDs[i];
        DialogInstance* instance = mEndedInstances[i];
        if (instance == nullptr)
            continue;
        // A continue waiting on this instance goes with it.
        if (mbStartingIsContinue && mStarting.mpInstance == instance) {
            // The slot is emptied without destroying anything: a continue only borrows the running
            // instance, which is destroyed just below.
            mStartingID = -1;
            mStarting = Pending();
            mbStartingIsContinue = false;
        }
        // Read before the instance goes, since the end callbacks are called after its destruction.
        const bool spoken = instance->IsSpoken();
        DialogInstance::Destroy(instance);
        // Reset before the end callbacks, so they no longer see the ended run as the current one.
        if (id == mCurrentID)
            mCurrentID = -1;
        if (spoken)
            DialogUI::Get().CallDlgEndCallbacks(id);
        DialogUI::Get().StopTimedTexts(id);
    }
    // Comes last, so a dialog that an end callback asks for starts in this same frame. A run
    // started here gets its first update from the walk of the next frame.
    StartPendingRuns();
}

// Binary search for the first place whose id is not below the given one, which is also where that
// id would be inserted. For ids 2, 5, 9 it gives 1 for 5, 2 for 6 and 3 for 10. The last is past
// the end, so callers check the range before they compare the id.
int32_t DialogManager::FindRunPlace(int32_t id) const
{
    int32_t low = 0;
    int32_t high = mRunOrder.GetSize();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (mRunOrder[middle].mID < id)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Enters a run in both the map and the sorted array. An id that is already there keeps its place
// and only gets the new instance.
void DialogManager::AddRunning(int32_t id, DialogInstance* instance)
{
    mInstances[id] = instance;
    ++mInstancesGeneration;
    const int32_t place = FindRunPlace(id);
    if (place < mRunOrder.GetSize() && mRunOrder[place].mID == id) {
        mRunOrder[place].mpInstance = instance;
        return;
    }
    // Adding at the end only makes room for one more; the tail is then moved up and the entry
    // written at its place. With 2, 5, 9 and a new 6, place is 2, one entry moves, and the result
    // is 2, 5, 6, 9. Moving raw bytes needs RunEntry to stay a plain id and pointer.
    if (!mRunOrder.Add(RunEntry{id, instance}))
        return;
    RunEntry* entries = mRunOrder.begin();
    std::memmove(entries + place + 1, entries + place, size_t(mRunOrder.GetSize() - 1 - place) * sizeof(RunEntry));
    entries[place] = RunEntry{id, instance};
}

// Takes the run out of the map and the array but does not destroy it: a caller that still needs
// the instance must fetch it first, as Update does.
void DialogManager::RemoveRunning(int32_t id)
{
    mInstances.erase(id);
    ++mInstancesGeneration;
    const int32_t place = FindRunPlace(id);
    if (place >= mRunOrder.GetSize() || mRunOrder[place].mID != id)
        return;
    RunEntry* entries = mRunOrder.begin();
    // Closes the gap by moving the tail down one place: removing 5 from 2, 5, 9 moves one entry,
    // and the size is then lowered by hand.
    std::memmove(entries + place, entries + place + 1, size_t(mRunOrder.GetSize() - 1 - place) * sizeof(RunEntry));
    --mRunOrder.mSize;
}

// Ids go from 1 to kMaxID and then start at 1 again, so 0 and -1 stay free to mean no run. With 4
// as the next id and runs 4 and 5 still in the map, it returns 6 and remembers 7.
int32_t DialogManager::NextInstanceID()
{
    int32_t candidate = mNextID < 1 ? 1 : mNextID;
    while (mInstances.find(candidate) != mInstances.end())
        candidate = candidate >= kMaxID ? 1 : candidate + 1;
    mNextID = candidate >= kMaxID ? 1 : candidate + 1;
    return candidate;
}

void DialogManager::StartPendingRuns()
{
    if (mStartingID != -1) {
        DialogInstance* instance = mStarting.mpInstance;
        // Copied and the slot emptied before the begin callbacks are called: a callback may ask
        // for another dialog, which then keeps the slot and waits for the next frame.
        const Pending starting = mStarting;
        const int32_t id = mStartingID;
        // A continued run is already in the map under this id; only a new one has to be entered.
        if (!mbStartingIsContinue)
            AddRunning(id, instance);
        mStartingID = -1;
        mStarting = Pending();
        mbStartingIsContinue = false;
        // Set before the begin callbacks, so they find this run as the current one. Solo items,
        // started below, do not become current.
        mCurrentID = id;
        DialogUI::Get().CallDlgBeginCallbacks(id);
        // The begin callbacks may have stopped or cleared it.
        if (GetDialogInstance(id) == instance && instance != nullptr)
            instance->RunDialog(starting.mName, starting.mStartBranch);
    }
    if (mPendingRuns.empty())
        return;
    // Taken first: a run's start may queue others, which wait for the next frame.
    Map<int32_t, Pending> pending;
    // Swapping leaves the member empty, so runs queued by the callbacks land there and do not
    // disturb this loop.
    pending.swap(mPendingRuns);
    for (auto& [id, run] : pending) {
        if (run.mpInstance == nullptr)
            continue;
        AddRunning(id, run.mpInstance);
        DialogResource* resource = run.mpInstance->mhDialogResource.GetObject();
        Ptr<DialogItem> item = resource != nullptr ? resource->FindSoloItem(run.mName, false) : Ptr<DialogItem>();
        // The callbacks are left out only for an item that was found and is not spoken; a name
        // that finds no item still calls them.
        if (item == nullptr || item->mbSpoken)
            DialogUI::Get().CallDlgBeginCallbacks(id);
        if (GetDialogInstance(id) == run.mpInstance)
            run.mpInstance->RunSoloItem(run.mName);
    }
}

// Destroys the waiting instance only when it is a new run, which the slot owns. For a continue the
// instance belongs to mInstances, and destroying it here would leave a dangling pointer in the
// map.
void DialogManager::DropStarting()
{
    if (mStartingID != -1 && !mbStartingIsContinue)
        DialogInstance::Destroy(mStarting.mpInstance);
    mStartingID = -1;
    mStarting = Pending();
    mbStartingIsContinue = false;
}

// Queues a run and returns its id, or -1 when the request is refused. Nothing plays yet: the run
// starts at the end of an update, but its id already works with StopDialog, ContinueDialog and the
// lookups.
int32_t DialogManager::RunDialog(const Handle<DialogResource>& resource, const String& name,
                                 const String& startBranch)
{
    DialogResource* loaded = resource.IsEmpty() ? nullptr : resource.GetObject();
    if (loaded == nullptr) {
        ConsoleLine(0, kManagerChannel) << "Invalid handle to DialogResource" << "\n";
        return -1;
    }
    const Ptr<DialogDialog> dialog = loaded->FindDialog(name);
    const bool isDialog = dialog != nullptr;
    const bool isSoloItem = loaded->FindSoloItem(name, false) != nullptr;
    // Equal flags mean the name is either both a dialog and a solo item or neither; exactly one
    // must hold for the request to be clear.
    if (isDialog == isSoloItem) {
        ConsoleLine(0, kManagerChannel) << "Error: Dialog resource \"" << resource.GetObjectName().c_str()
                                 << (isDialog ? "\" has both a dialog and solo item with name \""
                                              : "\" has neither a dialog nor solo item with name \"")
                                 << name.c_str() << "\"\n";
        return -1;
    }
    // A start branch the dialog lacks is refused here rather than by a run that would end at once.
    if (isDialog && !startBranch.Empty() && dialog->FindBranch(startBranch) == nullptr) {
        ConsoleLine(0, kManagerChannel) << "Error: dialog \"" << name.c_str() << "\" of \""
                                        << resource.GetObjectName().c_str() << "\" has no start branch \""
                                        << startBranch.c_str() << "\"\n";
        return -1;
    }
    const int32_t id = NextInstanceID();
    auto* instance = new DialogInstance(resource, &NotifyNewChoices);
    instance->mInstanceID = id;
    if (isDialog) {
        // One dialog runs at a time, so a new one stops the current one, which stays in the map
        // until Update finds it ended. Solo items skip this branch and play beside the dialog.
        if (GetDialogInstance(mCurrentID) != nullptr)
            StopDialog(mCurrentID);
        // A dialog already waiting never starts.
        DropStarting();
        mStartingID = id;
        mStarting = Pending{instance, name, startBranch};
        mbStartingIsContinue = false;
    } else {
        // A start branch given with a solo item is dropped, as only dialogs are started at a
        // branch.
        mPendingRuns[id] = Pending{instance, name, String()};
    }
    return id;
}

int32_t DialogManager::RunDialogByResourceName(const String& resourceName, const String& name,
                                               const String& startBranch)
{
    return RunDialog(Handle<DialogResource>(resourceName), name, startBranch);
}

// Has an existing run go on with another dialog of its own resource under the same id. True means
// the request was accepted or the dialog is already playing. On a missing dialog or branch the run
// is stopped, while an unknown id or a solo item is refused and left alone.
bool DialogManager::ContinueDialog(int32_t id, const String& name, const String& startBranch)
{
    // A dialog run asked for in this frame has not started yet: it is continued all the same, and
    // starts with the dialog it is continued with.
    const bool waitingToStart = id != -1 && id == mStartingID && !mbStartingIsContinue;
    const auto found = mInstances.find(id);
    const auto pending = mPendingRuns.find(id);
    // Looks in the running, starting and pending places in turn. A pending run is found only so
    // that it can be refused below with the message about solo items.
    DialogInstance* instance = found != mInstances.end()      ? found->second
                               : waitingToStart               ? mStarting.mpInstance
                               : pending != mPendingRuns.end() ? pending->second.mpInstance
                                                              : nullptr;
    if (instance == nullptr || instance->IsEnded()) {
        ConsoleLine(0, kManagerChannel) << "Error: no dialog run " << id << " to continue with \"" << name.c_str()
                                        << "\"\n";
        return false;
    }
    if (pending != mPendingRuns.end() || instance->GetSoloItemInstance() != nullptr) {
        ConsoleLine(0, kManagerChannel) << "Error: dialog run " << id << " plays a solo item; it cannot continue with \""
                                        << name.c_str() << "\"\n";
        return false;
    }
    // A continue that names no dialog of the run's resource ends the run, as a run whose dialog
    // cannot be found does; it is refused at once, so that nothing waits for a dialog that never
    // comes.
    DialogResource* resource = instance->mhDialogResource.IsEmpty() ? nullptr : instance->mhDialogResource.GetObject();
    const Ptr<DialogDialog> dialog = resource != nullptr ? resource->FindDialog(name) : Ptr<DialogDialog>();
    if (dialog == nullptr) {
        ConsoleLine(0, kManagerChannel) << "Error: dialog run " << id << " has no dialog \"" << name.c_str()
                                        << "\" to continue with; the run ends\n";
        // Stopping destroys a run that has not started yet, so the instance must not be used after
        // this call.
        StopDialog(id);
        return false;
    }
    if (!startBranch.Empty() && dialog->FindBranch(startBranch) == nullptr) {
        ConsoleLine(0, kManagerChannel) << "Error: dialog \"" << name.c_str() << "\" has no branch \""
                                        << startBranch.c_str() << "\" to continue at; the run ends\n";
        StopDialog(id);
        return false;
    }
    if (id == mCurrentID) {
        const DialogDialogInstance* active = instance->GetActiveDialogInstance();
        const Ptr<DialogDialog> current = active != nullptr ? active->GetElement() : Ptr<DialogDialog>();
        // The current run already plays this dialog, compared without regard to case. Nothing is
        // queued and the start branch is not used, but the caller still gets true.
        if (current != nullptr && current->mName.EqualsNoCase(name.View())) {
            ConsoleLine(0, kManagerChannel) << "trying to run dialog twice\n";
            return true;
        }
    }
    if (waitingToStart) {
        // Only the names change; the waiting run keeps its id and instance and is still a new run
        // that the slot owns.
        mStarting.mName = name;
        mStarting.mStartBranch = startBranch;
        return true;
    }
    // Whatever dialog waited in the slot gives way. The slot then borrows the running instance,
    // and the flag set below keeps it from being destroyed or entered in the map a second time.
    DropStarting();
    mStartingID = id;
    mStarting = Pending{instance, name, startBranch};
    mbStartingIsContinue = true;
    return true;
}

// A running instance is only told to stop and is removed by a later step of Update, which also
// calls the end callbacks. One that has not started is destroyed at once, and no end callbacks are
// called here for it. False means the id is unknown.
bool DialogManager::StopDialog(int32_t id)
{
    const auto running = mInstances.find(id);
    if (running != mInstances.end() && running->second != nullptr) {
        running->second->Stop();
        return true;
    }
    if (id != -1 && id == mStartingID) {
        DropStarting();
        return true;
    }
    const auto pending = mPendingRuns.find(id);
    if (pending != mPendingRuns.end()) {
        DialogInstance* instance = pending->second.mpInstance;
        // Erased before the instance is destroyed, so a lookup made meanwhile does not find it.
        mPendingRuns.erase(pending);
        DialogInstance::Destroy(instance);
        return true;
    }
    return false;
}

// Running instances stay in the map until Update removes them, so their end is still announced.
// What has not started yet is destroyed here.
void DialogManager::StopAll()
{
    for (const auto& [id, instance] : mInstances) {
        if (instance != nullptr)
            instance->Stop();
    }
    DropStarting();
    Map<int32_t, Pending> pending;
    pending.swap(mPendingRuns);
    for (auto& [id, run] : pending)
        DialogInstance::Destroy(run.mpInstance);
}

// Destroys everything at once without calling the dialog end callbacks itself; EndAllDialogs stops
// the runs first. The maps are swapped out beforehand, so code reached from a destructor finds no
// runs and cannot change the maps being walked.
void DialogManager::ClearAllDialogs()
{
    Map<int32_t, DialogInstance*> running;
    running.swap(mInstances);
    mRunOrder.Clear();
    // When this is called from inside a run's update, the walk in Update sees the new count, finds
    // the array empty and ends.
    ++mInstancesGeneration;
    DropStarting();
    Map<int32_t, Pending> pending;
    pending.swap(mPendingRuns);
    // A run whose own call asked for this goes when that call returns.
    for (auto& [id, instance] : running)
        DialogInstance::Destroy(instance);
    for (auto& [id, run] : pending)
        DialogInstance::Destroy(run.mpInstance);
    mChoreAgentRemap.clear();
}

void DialogManager::EndAllDialogs()
{
    // Ids first: an end callback may resume a script that stops, queues or clears runs.
    DArray<int32_t> ids;
    for (const auto& [id, instance] : mInstances)
        ids.Add(id);
    // A continued run is listed twice, here and among the running ones; the IsEnded test below
    // passes over it once it has ended.
    if (mStartingID != -1)
        ids.Add(mStartingID);
    for (const auto& [id, run] : mPendingRuns)
        ids.Add(id);
    for (const int32_t id : ids) {
        // Looked up again by id each time, because stopping an earlier run may have removed this
        // one.
        DialogInstance* instance = GetDialogInstance(id);
        if (instance != nullptr && !instance->IsEnded())
            instance->Stop();
    }
    ClearAllDialogs();
}

void DialogManager::ClearRuntimeState()
{
    if (PropertySet* runtime = GetRuntimeDialogLogicProps().GetObject())
        runtime->ClearAll();
}

// Removes the named state sets that hold no keys of their own from the runtime set, so that empty
// ones do not pile up there. It runs at the start of Update, before a run is updated.
void DialogManager::PruneStateSets()
{
    if (mStateSetsToPrune.IsEmpty())
        return;
    PropertySet* runtime = GetRuntimeDialogLogicProps().GetObject();
    MetaClassDescription* setType = GetMetaClassDescription<PropertySet>();
    for (const String& name : mStateSetsToPrune) {
        if (runtime == nullptr)
            break;
        const Symbol key(name.c_str());
        PropertySet::KeyInfo* info = runtime->GetKeyInfo(key, false, false);
        // The type is checked before the cast below: a key of the same name may hold something
        // other than a property set, and is then left alone.
        if (info == nullptr || info->GetValueType() != setType || info->GetValue() == nullptr)
            continue;
        if (static_cast<PropertySet*>(info->GetValue())->GetOwnKeyCount() == 0)
            runtime->RemoveKey(key);
    }
    mStateSetsToPrune.ClearElements();
}

// Finds a run in whichever stage it is: running, starting or pending.
DialogInstance* DialogManager::GetDialogInstance(int32_t id) const
{
    const auto running = mInstances.find(id);
    if (running != mInstances.end())
        return running->second;
    // The slot holds -1 while empty, so without the first test a lookup of -1 would match it.
    if (id != -1 && id == mStartingID)
        return mStarting.mpInstance;
    const auto pending = mPendingRuns.find(id);
    return pending != mPendingRuns.end() ? pending->second.mpInstance : nullptr;
}

int32_t DialogManager::GetInstanceID(const DialogInstance* instance) const
{
    if (instance == nullptr)
        return -1;
    // The map is keyed by id, so finding an instance means walking it. A continued run is met here
    // first, under the same id that the slot holds.
    for (const auto& [id, running] : mInstances) {
        if (running == instance)
            return id;
    }
    if (mStartingID != -1 && mStarting.mpInstance == instance)
        return mStartingID;
    for (const auto& [id, pending] : mPendingRuns) {
        if (pending.mpInstance == instance)
            return id;
    }
    return -1;
}

// Looks only among running instances: a dialog still waiting to start is not returned.
DialogInstance* DialogManager::GetCurrentInstance() const
{
    if (mCurrentID <= 0)
        return nullptr;
    const auto found = mInstances.find(mCurrentID);
    return found != mInstances.end() ? found->second : nullptr;
}

// A run that has ended still counts until Update has taken it out of the map.
bool DialogManager::IsAnyDialogActive() const
{
    return !mInstances.empty() || mStartingID != -1 || !mPendingRuns.empty();
}

int32_t DialogManager::CountSoloItemInstances() const
{
    int32_t count = 0;
    for (const auto& [id, instance] : mInstances)
        count += instance != nullptr && instance->GetSoloItemInstance() != nullptr ? 1 : 0;
    return count;
}

// Without a current dialog, the one run that plays a solo item stands in for it. With only run 4
// doing so the result is 4; with runs 4 and 6 both doing so the choice is open and the result is
// -1.
int32_t DialogManager::GetActiveInstanceID() const
{
    if (mCurrentID > 0)
        return mCurrentID;
    int32_t found = -1;
    for (const auto& [id, instance] : mInstances) {
        if (instance == nullptr || instance->GetSoloItemInstance() == nullptr)
            continue;
        if (found != -1)
            return -1;
        found = id;
    }
    return found;
}

// Covers only runs that have not started yet; once started, a run has left mPendingRuns and this
// gives null.
Ptr<DialogItem> DialogManager::GetPendingSoloItem(int32_t id) const
{
    const auto found = mPendingRuns.find(id);
    if (found == mPendingRuns.end() || found->second.mpInstance == nullptr)
        return nullptr;
    DialogResource* resource = found->second.mpInstance->mhDialogResource.GetObject();
    return resource != nullptr ? resource->FindSoloItem(found->second.mName, true) : nullptr;
}

// Finds the run at any stage, so a skip asked for before the run starts is not lost. An unknown id
// does nothing.
void DialogManager::AdvanceCurrentLine(int32_t id)
{
    DialogInstance* run = nullptr;
    if (const auto found = mInstances.find(id); found != mInstances.end())
        run = found->second;
    else if (id == mStartingID)
        run = mStarting.mpInstance;
    else if (const auto pending = mPendingRuns.find(id); pending != mPendingRuns.end())
        run = pending->second.mpInstance;
    if (run == nullptr)
        return;
    // A run that says no line yet (it starts in this frame, or goes to its next item) skips the
    // line its next item begins with, in this update or the next; one waiting for the player to
    // choose says nothing to skip (the click that chooses may be the one that skips).
    if (DialogItemInstance* item = run->GetCurrentItemInstance())
        item->RequestSkip();
    else if (run->GetNumChoices() == 0)
        run->CarrySkips(1);
}

void DialogManager::AdvanceAllCurrentLines()
{
    for (const auto& [id, instance] : mInstances)
        AdvanceCurrentLine(id);
    // The runs that start in this frame skip their first lines.
    if (mStartingID >= 0 && mStarting.mpInstance != nullptr)
        AdvanceCurrentLine(mStartingID);
    for (const auto& [id, pending] : mPendingRuns)
        AdvanceCurrentLine(id);
}

// Calls the script function by building its text: a callback named "OnRepeat" and uid 17 give
// "OnRepeat(17)". With no name set nothing is run.
void DialogManager::CallExchangeRepeatedCallback(uint32_t uid)
{
    if (mExchangeRepeatedCallback.Empty())
        return;
    String command = mExchangeRepeatedCallback;
    command.Append("(");
    command.Append(String::ConstructFromUInt64(uid));
    command.Append(")");
    ScriptManager::ExecuteCommand(command);
}

// One lookup, not followed further: with A mapped to B and B to C, A gives B. A name without an
// entry comes back unchanged, as all do after ClearAllDialogs has emptied the map.
String DialogManager::RemapAgentName(const String& name) const
{
    const auto found = mChoreAgentRemap.find(name);
    return found != mChoreAgentRemap.end() ? found->second : name;
}
