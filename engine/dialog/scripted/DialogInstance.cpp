/*
 * Runs dialog content as one instance: either a solo item or dialogs held by name, with
 * RunSoloItem and RunDialog each refusing to start while the other kind is held. UpdateSteps moves
 * the run on, and Stop tells the end callbacks. Content being run can call back into the instance,
 * so entry points that run content hold a BusyScope; while one is open, choice picks and branch
 * changes are queued and deletion is put off. Choice queries go from the active dialog to its
 * current branch. Background chores are kept apart from the run, by name, each with a stack of
 * priorities.
 */
#include "dialog/scripted/DialogInstance.h"

#include "animation/PlaybackController.h"
#include "chore/ActingPaletteClass.h"
#include "dialog/scripted/DialogBranchInstance.h"
#include "dialog/scripted/DialogDialogInstance.h"
#include "dialog/scripted/DialogItemInstance.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogResource.h"
#include "dialog/scripted/DialogUI.h"
#include "foundation/ConsoleLine.h"
#include "foundation/FunctionBase.h"
#include "foundation/GameClock.h"

#include <vector>

namespace {

const char* const kChannel = "Dialog System";
constexpr int32_t kDialogBGChorePriority = -998;

}  // namespace

// Scopes nest, and mBusy counts them. Only the outermost one, which sees a count of 1 on closing,
// performs the queued requests and carries out a deletion asked for meanwhile. The instance may
// therefore be gone once a scope closes, so code after it must not touch members.
DialogInstance::BusyScope::BusyScope(DialogInstance& instance) : mInstance(instance)
{
    ++mInstance.mBusy;
}

DialogInstance::BusyScope::~BusyScope()
{
    // What was asked for meanwhile is done once, still counted as busy, so that requests it
    // causes in turn wait for the next call instead of looping here.
    if (mInstance.mBusy == 1 && !mInstance.mbDoomed && !mInstance.mQueued.empty()) {
        std::vector<Request> queued;
        // The swap leaves mQueued empty, so a request made during the loop lands in the fresh
        // queue and does not grow the vector being walked.
        queued.swap(mInstance.mQueued);
        for (const Request& request : queued) {
            // A request can end or doom the run. The rest of the batch is then dropped, since the
            // local vector goes with this scope.
            if (mInstance.mbDoomed || mInstance.mbEnded)
                break;
            mInstance.Perform(request);
        }
    }
    if (--mInstance.mBusy == 0 && mInstance.mbDoomed)
        delete &mInstance;
}

// Use this in place of a plain delete, because a callback may ask for the deletion while methods
// of the instance are still on the call stack. In that case the instance is only marked, and the
// outermost BusyScope deletes it.
void DialogInstance::Destroy(DialogInstance* instance)
{
    if (instance == nullptr)
        return;
    if (instance->mBusy > 0) {
        instance->mbDoomed = true;
        return;
    }
    delete instance;
}

// Calls the Now variants directly. The public ones would find mBusy above zero and put the request
// back in the queue.
void DialogInstance::Perform(const Request& request)
{
    if (request.mKind == Request::eSelectChoice)
        SelectChoiceNow(request.mIndex);
    else
        SetActiveBranchNow(request.mDialogName, request.mBranchName);
}

DialogInstance::DialogInstance(const Handle<DialogResource>& resource, ChoiceNotifier choiceNotifier)
    : mhDialogResource(resource), mChoiceNotifier(choiceNotifier)
{
}

DialogInstance::~DialogInstance()
{
    ActingPaletteClass::StopDialogStatuses(mInstanceID);
    RemoveAllBGChores();
    DeleteDialogInstances();
    DialogItemInstance::DeleteFrom(mpSoloItemInstance);
    // The end callbacks go uncalled.
    FunctionBase::ClearList(mEndCallbacks);
}

// Null for an empty handle, which callers treat like a name that was not found.
DialogResource* DialogInstance::GetResource() const
{
    return mhDialogResource.IsEmpty() ? nullptr : mhDialogResource.GetObject();
}

void DialogInstance::RunSoloItem(const String& name)
{
    BusyScope busy(*this);
    if (!mDialogInstances.empty()) {
        ConsoleLine(0, kChannel)
            << "Error, attempted to run a solo item on a dialog instance already running an interactive dialog\n";
        // A refused start returns without Stop, so the interactive dialog already held goes on and
        // its end callbacks are not told.
        return;
    }
    DialogResource* resource = GetResource();
    Ptr<DialogItem> item = resource != nullptr ? resource->FindSoloItem(name, true) : Ptr<DialogItem>();
    if (item == nullptr) {
        // A missing item counts as a run that ended at once, so whoever waits on the end callbacks
        // is still released.
        Stop();
        return;
    }
    DialogItemInstance::DeleteFrom(mpSoloItemInstance);
    mpSoloItemInstance = new DialogItemInstance(item, String(), mInstanceID, kDialogBGChorePriority);
    mpSoloItemInstance->Execute();
}

void DialogInstance::RunDialog(const String& name, const String& startBranch)
{
    BusyScope busy(*this);
    if (mpSoloItemInstance != nullptr) {
        ConsoleLine(0, kChannel) << "Error, attempted to run a dialog on a dialog instance already running a solo item\n";
        return;
    }
    if (GetResource() == nullptr) {
        Stop();
        return;
    }
    // Set before the lookup, because GetActiveDialogInstance searches by this name. A dialog
    // already held under it is resumed at its current branch, and startBranch is then ignored.
    mActiveDialogName = name;
    DialogDialogInstance* dialog = GetActiveDialogInstance();
    if (dialog == nullptr)
        dialog = CreateDialogInstance(name, startBranch);
    if (dialog == nullptr) {
        Stop();
        return;
    }
    dialog->RunCurrentBranch();
}

// The map owns the new instance, which the destructor or a finished run deletes. An entry already
// under this name would be overwritten without being deleted, so callers look for one first.
DialogDialogInstance* DialogInstance::CreateDialogInstance(const String& name, const String& startBranch)
{
    DialogResource* resource = GetResource();
    Ptr<DialogDialog> dialog = resource != nullptr ? resource->FindDialog(name) : Ptr<DialogDialog>();
    if (dialog == nullptr) {
        ConsoleLine(0, kChannel) << "Error, unable to find dialog \"" << name.c_str() << "\"";
        return nullptr;
    }
    auto* instance = new DialogDialogInstance(dialog, String(), mInstanceID, kDialogBGChorePriority, startBranch);
    mDialogInstances[name] = instance;
    return instance;
}

// Returns before the change is made when the instance is busy. A wrong dialog or branch name is
// then logged only when the queue is performed.
void DialogInstance::SetActiveBranch(const String& dialogName, const String& branchName)
{
    if (mBusy > 0) {
        mQueued.push_back(Request{Request::eSetBranch, -1, dialogName, branchName});
        return;
    }
    BusyScope busy(*this);
    SetActiveBranchNow(dialogName, branchName);
}

void DialogInstance::SetActiveBranchNow(const String& dialogName, const String& branchName)
{
    DialogResource* resource = GetResource();
    Ptr<DialogDialog> dialog = resource != nullptr ? resource->FindDialog(dialogName) : Ptr<DialogDialog>();
    if (dialog == nullptr) {
        ConsoleLine(0, kChannel) << "SetActiveBranch could not find dialog \"" << dialogName.c_str() << "\"";
        return;
    }
    // Both names are checked before an instance is looked for or created, so a bad branch name
    // leaves the held dialogs as they were.
    if (dialog->FindBranch(branchName) == nullptr) {
        ConsoleLine(0, kChannel) << "SetActiveBranch could not find branch \"" << branchName.c_str()
                                 << "\" in dialog \"" << dialogName.c_str() << "\"";
        return;
    }
    DialogDialogInstance* instance = nullptr;
    for (const auto& [key, value] : mDialogInstances) {
        const Ptr<DialogDialog> element = value != nullptr ? value->GetElement() : Ptr<DialogDialog>();
        // Compares the dialog's own name without regard to case rather than the map key, so a
        // request for "INTRO" reuses the instance of a dialog named "Intro" and does not create a
        // second one. The active dialog name is left alone.
        if (element != nullptr && element->mName.EqualsNoCase(dialogName.View())) {
            instance = value;
            break;
        }
    }
    if (instance == nullptr)
        instance = CreateDialogInstance(dialogName, String());
    if (instance != nullptr)
        instance->SetBranch(branchName);
}

// The map is emptied before the instances are deleted, so a lookup made from their destructors
// finds nothing rather than an instance already freed.
void DialogInstance::DeleteDialogInstances()
{
    Map<String, DialogDialogInstance*> doomed;
    doomed.swap(mDialogInstances);
    for (auto& [name, instance] : doomed)
        delete instance;
}

// With mayEnd false the run is stepped but kept even if it has finished; a later call with mayEnd
// true then ends it. The scope makes picks and branch changes raised by the step wait until the
// step is over.
void DialogInstance::UpdateSteps(bool mayEnd)
{
    BusyScope busy(*this);
    if (!mDialogInstances.empty()) {
        const auto active = mDialogInstances.find(mActiveDialogName);
        if (active != mDialogInstances.end() && active->second != nullptr) {
            active->second->Update();
            if (mayEnd && active->second->IsFinished()) {
                // Deleted before Stop, so the end callbacks no longer find the finished dialog.
                DeleteDialogInstances();
                Stop();
            }
        }
    }
    if (mpSoloItemInstance != nullptr) {
        mpSoloItemInstance->Update();
        if (mayEnd && mpSoloItemInstance->IsDone()) {
            DialogItemInstance::DeleteFrom(mpSoloItemInstance);
            Stop();
        }
    }
}

// mbStopping turns a Stop made from an end callback into a no-op, so the list is not called again
// from within itself. mbEnded is set after the callbacks, and requests still queued when the
// outermost scope closes are then dropped.
void DialogInstance::Stop()
{
    if (mbStopping)
        return;
    BusyScope busy(*this);
    mbStopping = true;
    int32_t id = DialogManager::Get().GetInstanceID(this);
    FunctionBase::CallList(mEndCallbacks, &id, GetMetaClassDescription<int32_t>());
    mbEnded = true;
    mActiveDialogName = String();
    mbStopping = false;
}

DialogDialogInstance* DialogInstance::GetActiveDialogInstance() const
{
    const auto found = mDialogInstances.find(mActiveDialogName);
    return found != mDialogInstances.end() ? found->second : nullptr;
}

DialogBranchInstance* DialogInstance::GetCurrentBranchInstance() const
{
    DialogDialogInstance* dialog = GetActiveDialogInstance();
    return dialog != nullptr ? dialog->GetCurrentBranchInstance() : nullptr;
}

// A solo item takes precedence over the active dialog's current item.
DialogItemInstance* DialogInstance::GetCurrentItemInstance() const
{
    if (mpSoloItemInstance != nullptr)
        return mpSoloItemInstance;
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    return branch != nullptr ? branch->GetItemInstance() : nullptr;
}

void DialogInstance::OnTimedTextFinished()
{
    // Read first, because closing the inner scope may delete this instance while the id is still
    // needed for the timed texts.
    const int32_t id = DialogManager::Get().GetInstanceID(this);
    {
        BusyScope busy(*this);
        if (mpSoloItemInstance != nullptr)
            mpSoloItemInstance->Finish(true);
        else if (DialogDialogInstance* dialog = GetActiveDialogInstance())
            dialog->OnTimedTextFinished();
        // The run goes on to its next item now, not at the dialogs' next update: the line after
        // an exchange's last one begins in the update that ended it. A run with nothing left ends
        // at the dialogs' update, as a run stopped does, where the waits on it are told.
        if (!mbDoomed && !mbEnded && !mbStopping)
            UpdateSteps(false);
    }
    // The run may be gone by now; its next exchange's text shows its first line in this update.
    DialogUI::Get().BeginTimedTexts(id);
}

// Skips add up within one frame, and a count left from an earlier frame is discarded. Carrying 2
// and then 1 in frame 100 gives 3, while carrying 1 in frame 101 starts again at 1.
void DialogInstance::CarrySkips(int32_t skips)
{
    if (mCarriedSkipsFrame != GameClock::FrameNumber())
        mCarriedSkips = 0;
    mCarriedSkipsFrame = GameClock::FrameNumber();
    mCarriedSkips += skips;
}

int32_t DialogInstance::TakeCarriedSkips()
{
    const int32_t frame = GameClock::FrameNumber();
    // The count holds for the frame it was carried in and the next. Skips carried in frame 100 can
    // be taken in 100 or 101, and in 102 the result is 0. Taking clears the count, so a second
    // call gets 0.
    const int32_t carried = mCarriedSkipsFrame == frame || mCarriedSkipsFrame + 1 == frame ? mCarriedSkips : 0;
    mCarriedSkips = 0;
    mCarriedSkipsFrame = -1;
    return carried;
}

// ---- Choices ----

int32_t DialogInstance::GetNumChoices() const
{
    // Without an active dialog or a current branch there are 0 choices, and the queries below
    // return empty values, so callers need not check for a running dialog first.
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    return branch != nullptr ? branch->GetNumChoices() : 0;
}

String DialogInstance::GetChoiceDispText(int32_t index) const
{
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    return branch != nullptr ? branch->GetChoiceDispText(index) : String();
}

String DialogInstance::GetChoiceFirstLine(int32_t index) const
{
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    return branch != nullptr ? branch->GetChoiceFirstLine(index) : String();
}

String DialogInstance::GetChoiceName(int32_t index) const
{
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    return branch != nullptr ? branch->GetChoiceName(index) : String();
}

Handle<ZarnTexture> DialogInstance::GetChoiceTexture(int32_t index) const
{
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    return branch != nullptr ? branch->GetChoiceTexture(index) : Handle<ZarnTexture>();
}

Symbol DialogInstance::GetChoiceUserData(int32_t index) const
{
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    return branch != nullptr ? branch->GetChoiceUserData(index) : Symbol();
}

void DialogInstance::SelectChoice(int32_t index)
{
    // Picking at once could change the branch while its own update is still on the stack.
    if (mBusy > 0) {
        mQueued.push_back(Request{Request::eSelectChoice, index, String(), String()});
        return;
    }
    BusyScope busy(*this);
    SelectChoiceNow(index);
}

void DialogInstance::SelectChoiceNow(int32_t index)
{
    // A queued pick is checked against the choices offered when it is made.
    DialogBranchInstance* branch = GetCurrentBranchInstance();
    // An index outside the current choices is ignored without a message, as is a pick made when no
    // branch is current.
    if (branch != nullptr && index >= 0 && index < branch->GetNumChoices())
        branch->SelectChoice(index);
}

void DialogInstance::NotifyNewChoices()
{
    // The notifier is optional and receives the instance's id, not a pointer.
    if (mChoiceNotifier != nullptr)
        mChoiceNotifier(DialogManager::Get().GetInstanceID(this));
}

// ---- Background chores ----

const DialogInstance::BGChoreState* DialogInstance::GetBGChoreState(const String& name) const
{
    const auto found = mBGChoreStates.find(name);
    return found != mBGChoreStates.end() ? &found->second : nullptr;
}

// The first push of a name starts the chore, and later ones only change its priority. The top of
// the stack is the priority in force: pushing 5 and then 9 plays at 9, one pop returns it to 5,
// and a second pop ends it.
void DialogInstance::PushBGChore(const String& name, int32_t priority)
{
    auto found = mBGChoreStates.find(name);
    if (found != mBGChoreStates.end()) {
        if (PlaybackController* controller = found->second.mChorePBC.Get())
            controller->SetPriority(priority);
    } else {
        // The entry is made even if the chore cannot be loaded. It then has no controller, but
        // pushes and pops of the name still balance.
        BGChoreState& state = mBGChoreStates[name];
        Handle<Chore> handle(name);
        Chore* chore = handle.GetObject();
        if (chore != nullptr) {
            const float transition = chore->mbChoreBackgroundFade ? Chore::DefaultTransitionTime() : 0.0f;
            DialogManager& manager = DialogManager::Get();
            // The manager's field names this instance only while CreateInstance runs, and goes
            // back to -1 straight after so that chores created later are not tied to it.
            manager.mChoreInstanceID = mInstanceID;
            state.mChorePBC = new PlaybackController();
            if (PlaybackController* controller = state.mChorePBC.Get()) {
                chore->CreateInstance(priority, nullptr, controller);
                if (chore->mbChoreBackgroundLoop)
                    controller->mFlags.Set(PlaybackController::eLooping);
                else
                    controller->mFlags.Clear(PlaybackController::eLooping);
            }
            manager.mChoreInstanceID = -1;
            if (PlaybackController* controller = state.mChorePBC.Get()) {
                if (transition > 0.0f)
                    controller->FadeIn(transition, PlaybackController::eFadeLinear);
                else
                    controller->Play();
            }
        }
        // The earlier search returned end(), so the new entry has to be looked up before its stack
        // is used.
        found = mBGChoreStates.find(name);
    }
    found->second.mPriorityStack.Add(priority);
}

void DialogInstance::PopBGChore(const String& name)
{
    auto found = mBGChoreStates.find(name);
    if (found == mBGChoreStates.end())
        return;
    BGChoreState& state = found->second;
    if (state.mPriorityStack.GetSize() > 0)
        --state.mPriorityStack.mSize;
    if (state.mPriorityStack.GetSize() > 0) {
        // Other pushes remain, so the chore keeps playing at the priority of the latest one left.
        if (PlaybackController* controller = state.mChorePBC.Get())
            controller->SetPriority(state.mPriorityStack[state.mPriorityStack.GetSize() - 1]);
        return;
    }
    if (PlaybackController* controller = state.mChorePBC.Get()) {
        Handle<Chore> handle(name);
        const Chore* chore = handle.GetObject();
        const float transition = Chore::DefaultTransitionTime();
        // Fades out only if the chore asks for it and the default time is above zero. Otherwise
        // the end callbacks are called by hand before the controller is completed.
        if (chore != nullptr && chore->mbChoreBackgroundFade && transition > 0.0f) {
            controller->FadeOut(transition, PlaybackController::eFadeLinear);
        } else {
            controller->CallEndCallbacks();
            controller->Complete();
        }
    }
    // Comes last because state refers into this entry. The entry goes even if a fade has just
    // begun, so a new push of the name starts a fresh controller.
    mBGChoreStates.erase(found);
}

void DialogInstance::RemoveAllBGChores()
{
    // The names are copied first, because PopBGChore can erase entries from the map that would
    // otherwise be under iteration.
    std::vector<String> names;
    for (const auto& entry : mBGChoreStates)
        names.push_back(entry.first);
    for (const String& name : names) {
        ConsoleLine(2, nullptr) << "Removing BG Chore: " << name.c_str() << "\n";
        PopBGChore(name);
    }
}
