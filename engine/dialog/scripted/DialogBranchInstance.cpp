/*
 * Plays one visit to a branch in steps driven from outside: Run starts whatever comes next and
 * returns, and Update polls the playing item and acts once it is done. One item instance exists at
 * a time, and mItemKind remembers whether it is the enter, chosen or exit item. While mState stays
 * eRunning with no item left, Update calls Run again, which skips the steps whose flags are set
 * and rebuilds the choices. Finish also takes two passes when there is an exit item: the first
 * starts it, the second runs the exit script and sets mExitMode for the owner of the branch.
 */
#include "dialog/scripted/DialogBranchInstance.h"

#include "app/host/GameNames.h"
#include "dialog/scripted/DialogInstance.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogItemInstance.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogResource.h"
#include "dialog/scripted/DialogUI.h"
#include "foundation/ConsoleLine.h"

namespace {

const char* const kBranchInstanceChannel = "Dialog System";

// Exit triggers a branch acts on: none, leave the branch, end the dialog.
constexpr int32_t kLeaveBranch = 1;
constexpr int32_t kEndDialog = 2;

// The one game whose exit items play without being asked whether they can.
bool PlaysFirstExitItemUntested()
{
    // A null game name counts as any other game, so exit items are then tested first.
    const char* name = GameNames::GetGameName();
    return name != nullptr && String(name).EqualsNoCase("Veln1");
}

}  // namespace

DialogBranchInstance::DialogBranchInstance(Ptr<DialogBranch> branch, const String& name, int32_t instanceID,
                                           int32_t priority)
    : DialogBaseInstance<DialogBranch>(branch, name, instanceID, priority)
{
}

// The playing item is simply deleted: no exit item, exit script or branch-end callback runs from
// here, as those belong to Finish.
DialogBranchInstance::~DialogBranchInstance()
{
    StopBackgroundChore();
    ClearChoices();
    DialogItemInstance::DeleteFrom(mpItemInstance);
}

// Reports the description of the base template, not of this class; the MetaType specialization in
// the header supplies its name.
MetaClassDescription* DialogBranchInstance::GetMetaDescription()
{
    return GetMetaClassDescription<DialogBaseInstance<DialogBranch>>();
}

void DialogBranchInstance::Suspend()
{
    if (mbSuspended)
        return;
    mbSuspended = true;
    StopBackgroundChore();
    // Cleared along with the stop, so that the chore no longer counts as started when Resume asks
    // for it.
    mbBGChoreStarted = false;
}

void DialogBranchInstance::Resume()
{
    if (!mbSuspended)
        return;
    StartBackgroundChore();
    mbSuspended = false;
}

// The lists hold ids, not pointers, so each access looks the item up in the resource. Null is a
// normal result that callers must test for, for example with an index outside the list or an
// element without a resource.
DialogItem* DialogBranchInstance::ItemOf(const DArray<int32_t>& list, int32_t index) const
{
    const DialogResource* resource = mpElement != nullptr ? mpElement->mpResource : nullptr;
    if (resource == nullptr || index < 0 || index >= list.GetSize())
        return nullptr;
    return resource->GetResItem(list[index]).Get();
}

bool DialogBranchInstance::IsOffered(DialogItem& item)
{
    return item.IsAvailable() && !item.mbFallbackModeOn;
}

// ---- Running ----

void DialogBranchInstance::Run()
{
    // Also takes the branch out of eJump when it is run again after the branch above it was
    // popped.
    mState = eRunning;
    StartBackgroundChore();
    if (mpElement == nullptr) {
        Finish();
        return;
    }
    // Once per instance, so coming back from a jump or going round the choice loop keeps the
    // progress of the items, while a new entry into the branch resets those that ask for it.
    if (!mbItemsReset) {
        for (const DArray<int32_t>* list : {&mpElement->mItems, &mpElement->mEnterItems, &mpElement->mExitItems}) {
            for (int32_t i = 0; i < list->GetSize(); ++i) {
                DialogItem* item = ItemOf(*list, i);
                if (item != nullptr && item->mbResetCurExchangeOnBranchReEntry)
                    ResetItem(Ptr<DialogItem>(item));
            }
        }
        mbItemsReset = true;
    }
    if (!mbEntered) {
        DialogUI::Get().CallBranchBeginCallbacks(mInstanceID);
        RunScript(mpElement->mEnterScript);
        mbEntered = true;
    }
    // Fallback enter items are looked up only when no ordinary one is found. If one starts, Run
    // stops here and Update calls it again after the item ends, now with mbEnterDone set.
    Ptr<DialogItem> enter = FindEnterItem();
    if (StartOnce(enter != nullptr ? enter : FindFallbackEnterItem(), mbEnterDone, eEnterItem))
        return;
    // Set even when there was nothing to play, so an enter item that becomes available later in
    // this visit is not played between two rounds of choices.
    mbEnterDone = true;
    ClearChoices();
    for (int32_t i = 0; i < mpElement->mItems.GetSize(); ++i) {
        DialogItem* item = ItemOf(mpElement->mItems, i);
        if (item != nullptr && IsOffered(*item))
            mChoices.AppendElement(Ptr<DialogItem>(item));
    }
    // Fallback items are offered only when no ordinary choice is left. An item whose
    // mFallbackInput is 0 uses 2 here, which means that no plain item is on offer.
    if (mChoices.IsEmpty()) {
        for (int32_t i = 0; i < mpElement->mItems.GetSize(); ++i) {
            DialogItem* item = ItemOf(mpElement->mItems, i);
            if (item != nullptr && item->mbFallbackModeOn && item->IsAvailable() &&
                IsFallbackInputMet(item->mFallbackInput != 0 ? item->mFallbackInput : 2))
                mChoices.AppendElement(Ptr<DialogItem>(item));
        }
    }
    if (mChoices.IsEmpty()) {
        Finish();
        return;
    }
    if (DialogInstance* owner = GetDialogInstance())
        owner->NotifyNewChoices();
}

void DialogBranchInstance::Update()
{
    if (mpItemInstance != nullptr) {
        mpItemInstance->Update();
        String link;
        if (!mpItemInstance->IsDone(link))
            return;
        // A requested jump replaces the link of the item that just ended and is used up here, so
        // it cannot fire a second time.
        if (!mPendingJump.Empty()) {
            link = mPendingJump;
            mPendingJump = String();
        }
        const Ptr<DialogItem> item = mpItemInstance->GetElement();
        const int32_t own = item != nullptr ? item->mExitTrigger : 0;
        const int32_t last = mpItemInstance->GetExitTrigger();
        // The larger trigger wins: an item with 1 whose instance reports 2 ends the dialog, and 0
        // on both sides leaves the decision to the link.
        mExitTrigger = own > last ? own : last;
        if (mExitTrigger < 0 || mExitTrigger > kEndDialog) {
            // Nothing acts on other values: the branch would stay current for ever.
            ConsoleLine(0, kBranchInstanceChannel) << "Warning, item " << (item != nullptr ? item->mName.c_str() : "")
                                     << " has unknown exit trigger " << mExitTrigger << ", leaving the branch\n";
            mExitTrigger = kLeaveBranch;
        }
        mJumpBranch = link;
        mState = eRunning;
        // The ended item must go before Finish is called, because Finish may start an exit item in
        // the same pointer and the test further down relies on it being null otherwise.
        DialogItemInstance::DeleteFrom(mpItemInstance);
        ClearChoices();
        if (mItemKind == eEnterItem)
            mbEnterDone = true;
        else if (mItemKind == eExitItem)
            mbExitItemDone = true;
        // A trigger outranks a link: an item with trigger 1 and a link leaves the branch without
        // jumping. With neither, a finished exit item completes the visit, and after other items
        // the loop goes on.
        if (mExitTrigger != 0)
            Finish();
        else if (!link.Empty())
            mState = eJump;
        else if (mbExitItemDone)
            Finish();
        // True only when no jump is due, Finish did not complete and it started no exit item. The
        // item may have ended the whole dialog meanwhile, in which case the branch finishes
        // instead of offering choices again.
        if (mState == eRunning && mpItemInstance == nullptr) {
            DialogInstance* owner = GetDialogInstance();
            if (owner == nullptr || owner->IsEnded()) {
                mExitTrigger = kEndDialog;
                Finish();
            } else {
                Run();
            }
        }
        return;
    }
    // With no item playing there is no end to wait for, so the jump takes effect in this update.
    if (!mPendingJump.Empty()) {
        mJumpBranch = mPendingJump;
        mState = eJump;
        ClearChoices();
        mPendingJump = String();
    }
}

void DialogBranchInstance::Finish()
{
    // The branch finishes when its exit item ends.
    Ptr<DialogItem> exit = FindExitItem();
    // While an exit item plays, mState is still eRunning and mExitMode is unset, so the owner
    // keeps the branch. Update sets mbExitItemDone when the item ends and calls Finish again,
    // which then gets past this line.
    if (StartOnce(exit != nullptr ? exit : FindFallbackExitItem(), mbExitItemDone, eExitItem))
        return;
    if (!mbExitScriptRun) {
        if (mpElement != nullptr)
            RunScript(mpElement->mExitScript);
        mbExitScriptRun = true;
    }
    DialogUI::Get().CallBranchEndCallbacks(mInstanceID);
    StopBackgroundChore();
    // Published last: the owner acts on mExitMode, not on mExitTrigger, which may already be set
    // while the exit item is still playing.
    mExitMode = mExitTrigger;
    mState = eFinished;
}

void DialogBranchInstance::PrepareForJump()
{
    // Run starts the chore again once the covering branch is popped, which is why the started flag
    // is cleared too.
    if (mpElement != nullptr && !mpElement->mPersistBGChore && mbBGChorePushed) {
        StopBackgroundChore();
        mbBGChoreStarted = false;
    }
}

// Only the item is finished here; the branch moves on in its next Update, when the item reports
// that it is done.
void DialogBranchInstance::OnTimedTextFinished()
{
    if (mpItemInstance != nullptr)
        mpItemInstance->Finish(true);
}

void DialogBranchInstance::StartItem(Ptr<DialogItem> item)
{
    // Replaces an item that is still playing, so two items of one branch never run together.
    DialogItemInstance::DeleteFrom(mpItemInstance);
    mpItemInstance = new DialogItemInstance(item, String(), mInstanceID, mBGChorePriority + kItemPriorityOffset);
    mpItemInstance->Execute();
}

// Callers pass the done flag rather than have it set here: it becomes true when the item ends, not
// when it starts.
bool DialogBranchInstance::StartOnce(Ptr<DialogItem> item, bool played, int32_t kind)
{
    if (played || item == nullptr)
        return false;
    StartItem(item);
    mItemKind = kind;
    return true;
}

void DialogBranchInstance::ResetItem(Ptr<DialogItem> item)
{
    // A temporary instance does the reset and is never executed, so nothing plays and
    // mpItemInstance is untouched.
    DialogItemInstance(item, String(), mInstanceID, mBGChorePriority + kItemPriorityOffset).ResetState();
}

// ---- Finding items ----

Ptr<DialogItem> DialogBranchInstance::FindFirstOffered(const DArray<int32_t>& list, bool untested) const
{
    // Skips both the availability and the fallback test; an empty list still gives null.
    if (untested)
        return ItemOf(list, 0);
    for (int32_t i = 0; i < list.GetSize(); ++i) {
        DialogItem* item = ItemOf(list, i);
        if (item != nullptr && IsOffered(*item))
            return item;
    }
    return nullptr;
}

Ptr<DialogItem> DialogBranchInstance::FindEnterItem()
{
    if (mpElement == nullptr)
        return nullptr;
    return FindFirstOffered(mpElement->mEnterItems,
                            DialogManager::Get().HasBehaviorFlag(DialogManager::eBCEnterItemBehavior));
}

Ptr<DialogItem> DialogBranchInstance::FindExitItem()
{
    if (mpElement == nullptr)
        return nullptr;
    return FindFirstOffered(mpElement->mExitItems, PlaysFirstExitItemUntested());
}

// Returns the first available fallback item whose condition holds. The condition may concern
// another list: an enter item with mFallbackInput 3 plays only if no exit item is found, while 0
// selects the default of its own list.
Ptr<DialogItem> DialogBranchInstance::FindFallback(const DArray<int32_t>& list, int32_t defaultInput)
{
    for (int32_t i = 0; i < list.GetSize(); ++i) {
        DialogItem* item = ItemOf(list, i);
        if (item != nullptr && item->mbFallbackModeOn && item->IsAvailable() &&
            IsFallbackInputMet(item->mFallbackInput != 0 ? item->mFallbackInput : defaultInput))
            return item;
    }
    return nullptr;
}

Ptr<DialogItem> DialogBranchInstance::FindFallbackEnterItem()
{
    return mpElement != nullptr ? FindFallback(mpElement->mEnterItems, 1) : nullptr;
}

Ptr<DialogItem> DialogBranchInstance::FindFallbackExitItem()
{
    return mpElement != nullptr ? FindFallback(mpElement->mExitItems, 3) : nullptr;
}

// The inputs 1, 2 and 3 ask whether the enter, plain or exit list has no ordinary item to give.
// Any other value is never met, so such a fallback item stays silent.
bool DialogBranchInstance::IsFallbackInputMet(int32_t input)
{
    switch (input) {
    case 1:
        return FindEnterItem() == nullptr;
    case 2:
        return mpElement == nullptr || FindFirstOffered(mpElement->mItems, false) == nullptr;
    case 3:
        return FindExitItem() == nullptr;
    default:
        return false;
    }
}

// ---- Choices ----

Ptr<DialogItem> DialogBranchInstance::GetChoice(int32_t index) const
{
    return index >= 0 && index < mChoices.GetSize() ? mChoices[index] : Ptr<DialogItem>();
}

template <class R, class F>
R DialogBranchInstance::AskChoice(int32_t index, R fallback, F ask)
{
    Ptr<DialogItem> item = GetChoice(index);
    if (item == nullptr)
        return fallback;
    // The probe lives only for this question and is not executed, so the display can ask about
    // choices without starting them.
    DialogItemInstance probe(item, String(), mInstanceID, mBGChorePriority + kItemPriorityOffset);
    return ask(probe);
}

String DialogBranchInstance::GetChoiceDispText(int32_t index)
{
    return AskChoice(index, String(), [](DialogItemInstance& probe) { return probe.GetDisplayText(); });
}

String DialogBranchInstance::GetChoiceFirstLine(int32_t index)
{
    return AskChoice(index, String(), [](DialogItemInstance& probe) { return probe.GetFirstLineText(); });
}

String DialogBranchInstance::GetChoiceName(int32_t index)
{
    return AskChoice(index, String(), [](DialogItemInstance& probe) { return probe.GetElement()->mName; });
}

Handle<ZarnTexture> DialogBranchInstance::GetChoiceTexture(int32_t index)
{
    return AskChoice(index, Handle<ZarnTexture>(), [](DialogItemInstance& probe) { return probe.GetTexture(); });
}

Symbol DialogBranchInstance::GetChoiceUserData(int32_t index)
{
    // Read straight from the item, as no instance state is involved.
    Ptr<DialogItem> item = GetChoice(index);
    return item != nullptr ? item->mUserData : Symbol();
}

void DialogBranchInstance::SelectChoice(int32_t index)
{
    Ptr<DialogItem> item = GetChoice(index);
    if (item == nullptr)
        return;
    StartItem(item);
    // Marks the item as neither enter nor exit, so its end sets no done flag and the choice loop
    // can continue. An index outside the choices changes nothing.
    mItemKind = eChosenItem;
}
