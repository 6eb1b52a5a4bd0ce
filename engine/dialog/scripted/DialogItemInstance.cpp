/*
 * Plays one dialog item: decides which exchange is next, starts it, and reports when it is over
 * and where to go. Execute starts the current exchange, by its chore or as timed text; the end of
 * the chore reaches Finish, which marks it done; the next UpdateSteps then calls EndExchange,
 * which runs the exit side, picks the branch to jump to and moves on to the next exchange. What
 * must outlast one playing (current index, visibility, shuffle flags, exchanges already heard) is
 * kept in the state property set. Asking whether the item can play may move that state on.
 */
#include "dialog/scripted/DialogItemInstance.h"

#include "animation/PlaybackController.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogInstance.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogResource.h"
#include "chore/Rule.h"
#include "dialog/scripted/DialogUI.h"
#include "dialog/scripted/TimedText.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Method1.h"
#include "foundation/Random.h"
#include "language/Subtitle.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"

#include <cstdio>

namespace {

const char* const kItemInstanceChannel = "Dialog System";

using ChoreEndHook = Method1<DialogItemInstance, PlaybackController>;

// The three key names must match those CreateItemDefaults puts into the default set.
const Symbol& VisibleKey()
{
    static const Symbol sKey("dlg visible");
    return sKey;
}
const Symbol& CurrentIndexKey()
{
    static const Symbol sKey("dlg current exchange index");
    return sKey;
}
const Symbol& UsedIDsKey()
{
    static const Symbol sKey("dlg used exchange IDs");
    return sKey;
}

// One key per position, so exchange 3 has "sp_3". The flag belongs to the place in the item's
// list, not to the exchange: after a reorder it applies to whatever stands there.
Symbol ShuffleKey(int32_t index)
{
    char text[24];
    std::snprintf(text, sizeof text, "sp_%d", index);
    return Symbol(text);
}

// A written key is wanted whatever an earlier prune decided about it.
template <class T>
void WriteKey(PropertySet* set, Symbol key, const T& value)
{
    if (set == nullptr)
        return;
    set->SetKeyValue(key, value);
    set->CancelRemoveKey(key);
}

template <class T>
T ReadKey(PropertySet* set, Symbol key, T fallback)
{
    if (set != nullptr)
        set->GetKeyValue(key, fallback, 1);
    return fallback;
}

void RunRuleActions(DialogBase& element)
{
    if (element.HasRule())
        element.mpRule->PerformActions();
}

}  // namespace

DialogItemInstance::DialogItemInstance(Ptr<DialogItem> item, const String& name, int32_t instanceID,
                                       int32_t bgChorePriority)
    : DialogBaseInstance<DialogItem>(item, name, instanceID, bgChorePriority)
{
    InitState();
}

DialogItemInstance::~DialogItemInstance()
{
    // The hook is taken off before the controller is completed, so its end does not call back into
    // this instance while it is being destroyed.
    ReleaseChoreController(true);
}

MetaClassDescription* DialogItemInstance::GetMetaDescription()
{
    return GetMetaClassDescription<DialogItemInstance>();
}

void DialogItemInstance::InitState()
{
    // An instance that finds saved state goes on from it; a fresh start is made just when there is
    // none.
    if (!HasState()) {
        ResetShuffle(-1);
        SetVisible(true);
    }
}

void DialogItemInstance::ResetState()
{
    if (mpElement == nullptr || mpElement->GetNumExchanges() < 1)
        return;
    // The index goes to 0 first because ResetShuffle, in the shuffle modes, replaces it with a
    // drawn one. The list of exchanges already heard is not cleared, so they still count as
    // repeated.
    SetCurrentExchangeIndex(0);
    ResetShuffle(-1);
    SetVisible(true);
}

// ---- State keys ----

int32_t DialogItemInstance::GetCurrentExchangeIndex()
{
    // -1 means that there is nothing to index. A saved index is returned unchecked and may lie
    // past the end of the list, so callers check it.
    if (mpElement == nullptr || mpElement->GetNumExchanges() == 0)
        return -1;
    return ReadKey<int32_t>(GetStateProps(), CurrentIndexKey(), 0);
}

void DialogItemInstance::SetCurrentExchangeIndex(int32_t index)
{
    WriteKey(GetStateProps(), CurrentIndexKey(), index);
}

bool DialogItemInstance::IsVisible()
{
    return ReadKey<bool>(GetStateProps(), VisibleKey(), true);
}

void DialogItemInstance::SetVisible(bool visible)
{
    WriteKey(GetStateProps(), VisibleKey(), visible);
}

bool DialogItemInstance::IsExchangeUsed(int32_t index)
{
    return ReadKey<bool>(GetStateProps(), ShuffleKey(index), false);
}

void DialogItemInstance::SetExchangeUsed(int32_t index, bool used)
{
    WriteKey(GetStateProps(), ShuffleKey(index), used);
}

// ---- Exchanges ----

Ptr<DialogExchange> DialogItemInstance::ExchangeAt(int32_t index, bool warn)
{
    Ptr<DialogExchange> exchange = mpElement != nullptr ? mpElement->GetExchange(index) : Ptr<DialogExchange>();
    if (exchange == nullptr && warn)
        ConsoleLine(0, kItemInstanceChannel) << "Warning, error retrieving exchange ptr in DialogItemInstance::AdvanceToNextExchange\n";
    return exchange;
}

bool DialogItemInstance::IsExchangeAvailable(int32_t index, bool warn)
{
    // A key the resource no longer holds counts as unavailable, in every mode.
    Ptr<DialogExchange> exchange = ExchangeAt(index, warn);
    return exchange != nullptr && exchange->IsAvailable();
}

int32_t DialogItemInstance::CountActiveExchanges()
{
    int32_t active = 0;
    const int32_t count = mpElement != nullptr ? mpElement->GetNumExchanges() : 0;
    for (int32_t i = 0; i < count; ++i)
        active += IsExchangeAvailable(i, false) ? 1 : 0;
    return active;
}

void DialogItemInstance::ListExchangesNotUsed(int32_t first, int32_t last, DArray<int32_t>& out)
{
    // Both ends count: 0 to count - 2 leaves out the last exchange, and with one exchange that
    // range is empty.
    out.Clear();
    for (int32_t i = first; i <= last; ++i) {
        if (!IsExchangeUsed(i))
            out.Add(i);
    }
}

int32_t DialogItemInstance::PickIndex(int32_t n)
{
    if (n <= 0)
        return 0;
    const float r = float(Random::Draw());
    // Scales the draw to 0..n: with n = 5, a draw of 16384 gives 2. A draw of 32767 gives 5, one
    // too many, which the next line cuts to 4.
    const int32_t x = int32_t(float(n) * (r / 32767.0f));
    return x < n - 1 ? x : n - 1;
}

bool DialogItemInstance::MarkPicked(int32_t index)
{
    // The flag is set before availability is known, so an unavailable exchange is used up too. The
    // draw loops in AdvanceToNextExchange rely on this to run out of candidates.
    SetCurrentExchangeIndex(index);
    SetExchangeUsed(index, true);
    return IsExchangeAvailable(index);
}

// Begins a new shuffle cycle: clears the used flags, draws the first exchange and marks it.
// excludeIndex is the exchange played last, kept out so that it does not come twice in a row
// across two cycles; -1 excludes none. The other modes are left untouched.
void DialogItemInstance::ResetShuffle(int32_t excludeIndex)
{
    if (mpElement == nullptr)
        return;
    const int32_t mode = mpElement->mPlaybackMode.mVal;
    const int32_t count = mpElement->GetNumExchanges();
    if (mode != DialogItem::EnumPlaybackMode::eShuffleRepeatAll &&
        mode != DialogItem::EnumPlaybackMode::eShuffleRepeatFinal && mode != DialogItem::EnumPlaybackMode::eShuffleDieOff)
        return;
    const int32_t active = CountActiveExchanges();
    if (active <= 0 || count < 1)
        return;
    for (int32_t i = 0; i < count; ++i)
        SetExchangeUsed(i, false);
    DArray<int32_t> candidates;
    // In repeat-final mode the last exchange is kept for the end, so it is the pick just when no
    // earlier one is available.
    int32_t pick = count - 1;
    if (mode == DialogItem::EnumPlaybackMode::eShuffleRepeatFinal) {
        for (int32_t i = 0; i < count - 1; ++i) {
            if (IsExchangeAvailable(i))
                candidates.Add(i);
        }
        if (count > 1 && candidates.GetSize() > 0)
            pick = candidates[PickIndex(candidates.GetSize())];
    } else {
        for (int32_t i = 0; i < count; ++i) {
            // With one available exchange the filter is dropped, since that one may be the
            // excluded one and the list would be empty. The pick can then be unavailable, so
            // callers test it. With three available and 2 excluded, the draw is between 0 and 1.
            if (active <= 1 || (i != excludeIndex && IsExchangeAvailable(i)))
                candidates.Add(i);
        }
        if (candidates.GetSize() == 0)
            return;
        pick = candidates[PickIndex(candidates.GetSize())];
    }
    SetCurrentExchangeIndex(pick);
    SetExchangeUsed(pick, true);
}

bool DialogItemInstance::AdvanceToNextExchange()
{
    // True means that the current index now names an available exchange. On false the index may
    // still have moved, or the item may have been hidden, depending on the mode.
    if (mpElement == nullptr)
        return false;
    const int32_t count = mpElement->GetNumExchanges();
    if (count == 0)
        return false;
    const int32_t cur = GetCurrentExchangeIndex();
    int32_t next = cur + 1;
    DArray<int32_t> unused;
    switch (mpElement->mPlaybackMode.mVal) {
    case DialogItem::EnumPlaybackMode::eSequentialLooping:
        // Starts after the current exchange and comes back to it last: with 3 exchanges and the
        // current one 2, the order is 0, 1, 2. A sole available exchange thus follows itself.
        for (int32_t tries = 0; tries < count; ++tries, ++next) {
            if (next >= count || next < 0)
                next = 0;
            if (IsExchangeAvailable(next)) {
                SetCurrentExchangeIndex(next);
                return true;
            }
        }
        return false;
    case DialogItem::EnumPlaybackMode::eSequentialRepeatFinal:
        // The index is written at every step, so it comes to rest on the last exchange. From there
        // the loop does not run and false is returned, but the index stays, and
        // HasPlayableExchange finds that exchange again next time.
        for (; next < count; ++next) {
            SetCurrentExchangeIndex(next);
            if (IsExchangeAvailable(next))
                return true;
        }
        return false;
    case DialogItem::EnumPlaybackMode::eSequentialDieOff:
        for (; next < count; ++next) {
            SetCurrentExchangeIndex(next);
            if (IsExchangeAvailable(next))
                return true;
        }
        // Past the last exchange the item hides itself, and IsPlayable refuses it until something
        // makes it visible again, as ResetState does.
        SetVisible(false);
        return false;
    case DialogItem::EnumPlaybackMode::eShuffleRepeatAll: {
        const int32_t active = CountActiveExchanges();
        if (active < 1)
            return false;
        // Every cycle marks at least one available exchange, so this ends within two cycles.
        for (int32_t guard = 0; guard < 2 * count + 2; ++guard) {
            ListExchangesNotUsed(0, count - 1, unused);
            if (unused.GetSize() > 0) {
                const int32_t pick = unused[PickIndex(unused.GetSize())];
                SetCurrentExchangeIndex(pick);
                SetExchangeUsed(pick, true);
            } else {
                // All flags are used, so a new cycle starts without the exchange that was current
                // on entry. It sets the index itself, and the test below decides whether that pick
                // will do.
                ResetShuffle(cur);
            }
            if (IsExchangeAvailable(GetCurrentExchangeIndex()))
                return true;
        }
        return false;
    }
    case DialogItem::EnumPlaybackMode::eShuffleRepeatFinal: {
        // Once the final exchange has been reached the item stays on it.
        if (cur == count - 1 || count == 1)
            return MarkPicked(count - 1);
        if (CountActiveExchanges() < 1)
            return false;
        // Each round uses up one flag through MarkPicked, available or not, until an exchange can
        // be played or the earlier ones are gone and the final one is taken.
        for (;;) {
            ListExchangesNotUsed(0, count - 2, unused);
            if (unused.GetSize() == 0)
                return MarkPicked(count - 1);
            if (MarkPicked(unused[PickIndex(unused.GetSize())]))
                return true;
        }
    }
    case DialogItem::EnumPlaybackMode::eShuffleDieOff:
        for (;;) {
            ListExchangesNotUsed(0, count - 1, unused);
            if (unused.GetSize() == 0)
                break;
            if (MarkPicked(unused[PickIndex(unused.GetSize())]))
                return true;
        }
        SetVisible(false);
        return false;
    default:
        // First-then-shuffle keeps its current exchange: nothing settles what else it should do.
        return false;
    }
}

bool DialogItemInstance::HasPlayableExchange()
{
    const int32_t count = mpElement != nullptr ? mpElement->GetNumExchanges() : 0;
    // More than a question: when the current exchange is unavailable this moves to another one and
    // saves the index, and in the die-off modes it may hide the item. An index past the end is
    // refused without advancing.
    const int32_t cur = GetCurrentExchangeIndex();
    if (count == 0 || cur >= count)
        return false;
    if (cur >= 0 && IsExchangeAvailable(cur))
        return true;
    return AdvanceToNextExchange();
}

bool DialogItemInstance::IsPlayable()
{
    if (mpElement == nullptr || !IsVisible())
        return false;
    // An item without exchanges passes this test and can still play its scripts. The rule comes
    // last, so its conditions are tested only for an item that passes everything else.
    if (mpElement->GetNumExchanges() > 0 && !HasPlayableExchange())
        return false;
    if (!mpElement->IsDependentVisBranchVisible())
        return false;
    if (mpElement->HasRule()) {
        if (!mpElement->mpRule->TestConditions())
            return false;
    }
    return true;
}

// ---- Playing ----

void DialogItemInstance::Execute()
{
    DialogManager& manager = DialogManager::Get();
    mbExchangeStarted = false;
    // With the behaviour flag on, even an item that cannot play counts as executed, and
    // EndExchange still runs its rule, exit script and jump. Otherwise it just ends.
    mbExecuted = manager.HasBehaviorFlag(DialogManager::eBCItemExecuteBehavior);
    if (!IsPlayable()) {
        Finish(true);
        return;
    }
    mbExecuted = true;
    DialogUI::Get().CallItemBeginCallbacks(mInstanceID);
    if (DialogInstance* owner = GetDialogInstance())
        owner->SetSpoken(mpElement->mbSpoken);
    StartBackgroundChore();
    RunScript(mpElement->mEnterScript);

    // Read after the enter script, so a change the script makes to the state counts. An item
    // without exchanges ends here, its script having run.
    const int32_t cur = GetCurrentExchangeIndex();
    if (cur < 0) {
        Finish(true);
        return;
    }
    // A saved index naming an exchange that is gone plays nothing.
    Ptr<DialogExchange> exchange = ExchangeAt(cur);
    if (exchange == nullptr) {
        Finish(true);
        return;
    }
    mbExchangeStarted = true;
    DialogUI::Get().CallExchangeBeginCallbacks(mInstanceID);

    PropertySet* state = GetStateProps();
    DCArray<ULong32> used;
    if (state != nullptr)
        state->GetKeyValue(UsedIDsKey(), used, 1);
    // Heard exchanges are remembered by UID, so unlike the shuffle flags the record follows an
    // exchange when the list is reordered.
    const uint32_t uid = exchange->mUID;
    bool seen = false;
    for (const ULong32& id : used)
        seen = seen || id.mValue == uid;
    if (seen) {
        manager.CallExchangeRepeatedCallback(uid);
    } else {
        used.AppendElement(ULong32(uid));
        WriteKey(state, UsedIDsKey(), used);
    }
    RunScript(exchange->mEnterScript);

    if (PlayExchangeChore(*exchange))
        return;
    AddTimedTextForExchange(mInstanceID, exchange);
    // Drops a controller left from an earlier chore, so that its end cannot finish this exchange.
    ReleaseChoreController(false);
    if (TimedText::UsesCreateChores()) {
        const DialogResource* resource = mpElement->mpResource;
        ConsoleLine(0, nullptr) << "Dialog Exchange \"" << (resource != nullptr ? resource->mResourceName.c_str() : "")
                                << ":" << mpElement->mName.c_str()
                                << " has no chore!\nThis will cause odd side effects outside of the Tool!\n";
    }
}

bool DialogItemInstance::PlayExchangeChore(DialogExchange& exchange)
{
    Chore* chore = exchange.mhChore.IsEmpty() ? nullptr : exchange.mhChore.GetObject();
    if (chore == nullptr)
        return false;
    DialogManager& manager = DialogManager::Get();
    // The manager holds the run's id just while the chore is created and started; both ways out
    // below set it back to -1.
    manager.mChoreInstanceID = mInstanceID;
    auto* controller = new PlaybackController();
    if (controller == nullptr) {
        manager.mChoreInstanceID = -1;
        return false;
    }
    ReleaseChoreController(false);
    mpChoreController = controller;
    PtrModifyRefCount(controller, 1);
    chore->CreateInstance(kExchangeChorePriority, &manager.mChoreAgentRemap, controller);
    // Hooked before Play, so that an end reported during that call is not missed.
    if (FunctionBase* hook = new ChoreEndHook(this, &DialogItemInstance::OnChoreEnd))
        controller->mEndCallbacks.PushBack(hook);
    // A looping controller would not come to its end, and OnChoreEnd would not be called.
    controller->mFlags.Clear(PlaybackController::eLooping);
    controller->Play();
    manager.mChoreInstanceID = -1;
    return true;
}

void DialogItemInstance::ReleaseChoreController(bool completeIfActive)
{
    PlaybackController* controller = mpChoreController;
    if (controller == nullptr)
        return;
    // An equal hook built on the stack identifies the one to remove, so no pointer to it has to be
    // kept.
    const ChoreEndHook probe(this, &DialogItemInstance::OnChoreEnd);
    FunctionBase::RemoveFromList(controller->mEndCallbacks, probe);
    // Cleared before the callbacks below run, so a nested call finds null and returns. The
    // reference is given up last, because the controller is used until then.
    mpChoreController = nullptr;
    if (completeIfActive && controller->IsActive()) {
        controller->CallEndCallbacks();
        controller->Complete();
    }
    PtrModifyRefCount(controller, -1);
}

void DialogItemInstance::OnChoreEnd(const PlaybackController&)
{
    // The clocks end a line outside every call of its run: the run is held busy meanwhile, so
    // that what the exchange-end callbacks ask of it is done after this end, not under it.
    DialogInstance* owner = GetDialogInstance();
    if (owner == nullptr) {
        Finish(true);
        return;
    }
    DialogInstance::BusyScope busy(*owner);
    Finish(true);
}

void DialogItemInstance::Finish(bool done)
{
    // Marks the exchange as over but does not end the item: EndExchange waits for the next
    // UpdateSteps. The end callbacks go out just for an exchange whose begin callbacks did, not
    // for an item that never got that far.
    mbDone = done;
    if (!done)
        return;
    ReleaseChoreController(false);
    if (mbExchangeStarted)
        DialogUI::Get().CallExchangeEndCallbacks(mInstanceID);
}

void DialogItemInstance::RequestSkip()
{
    // With skips already waiting, a new one joins them instead of overtaking them.
    if (mSkipsRequested == 0) {
        if (Subtitle* active = Subtitle::FindActiveByDlgInstance(mInstanceID)) {
            active->AskSkip();
            return;
        }
        // The run's line went by itself in this frame (asked from its end's callbacks): the
        // skip is for the line that follows it in this same pass.
        for (const Subtitle* s = Subtitle::GetList().GetHead(); s != nullptr; s = Subtitle::List::Next(s)) {
            if (s->mDlgInstanceID == mInstanceID && s->mbEnded && Subtitle::LineEndedThisFrame()) {
                Subtitle::OweSkips(1);
                return;
            }
        }
    }
    ++mSkipsRequested;
}

void DialogItemInstance::UpdateSteps()
{
    if (mSkipsRequested > 0) {
        // The line being said takes the first, the lines after it the rest; with none said yet
        // they are for the line that begins in this frame.
        Subtitle* active = Subtitle::FindActiveByDlgInstance(mInstanceID);
        if (active == nullptr) {
            Subtitle::OweSkips(mSkipsRequested);
        } else {
            for (int32_t i = 0; i < mSkipsRequested; ++i)
                active->AskSkip();
        }
        mSkipsRequested = 0;
    }
    if (mbDone && !mbEnded)
        EndExchange();
}

void DialogItemInstance::EndExchange()
{
    Handle<Chore> bgChore;
    DialogInstance* bgOwner = nullptr;
    // Taken at the start but popped at the very end, after the scripts and callbacks have run.
    const bool tookChore = TakeBackgroundChore(bgChore, bgOwner);
    if (mbExecuted && mpElement != nullptr) {
        const int32_t cur = GetCurrentExchangeIndex();
        String jump;
        if (cur >= 0) {
            if (Ptr<DialogExchange> exchange = mpElement->GetExchange(cur)) {
                // The index still names the exchange just played. Its rule and exit script run
                // before its link and trigger are read, so what they change there still counts.
                RunRuleActions(*exchange);
                RunScript(exchange->mExitScript);
                jump = exchange->mBranchLink;
                mExitTrigger = exchange->mExitTrigger;
            }
        }
        // The exchange's link wins: with "A" on the item and "B" on the exchange, the jump goes to
        // "B" and a warning is printed. With neither, mBranchJump is not touched.
        if (!jump.Empty()) {
            if (!mpElement->mBranchLink.Empty()) {
                ConsoleLine(0, kItemInstanceChannel) << "Warning, item " << mpElement->mName.c_str()
                                         << " has branch jump for both item (" << mpElement->mBranchLink.c_str()
                                         << ") and exchange (" << jump.c_str() << "), using exchange\n";
            }
            mBranchJump = jump;
        } else if (!mpElement->mBranchLink.Empty()) {
            mBranchJump = mpElement->mBranchLink;
        }
        // Has to follow the exchange's exit steps, which need the old index. The item's own rule
        // and exit script below already see the new one.
        AdvanceToNextExchange();
        RunRuleActions(*mpElement);
        // Set before the exit script and the callbacks, so an UpdateSteps they cause does not end
        // the item a second time.
        mbEnded = true;
        RunScript(mpElement->mExitScript);
        DialogUI::Get().CallItemEndCallbacks(mInstanceID);
    }
    if (tookChore && bgOwner != nullptr && !bgChore.IsEmpty())
        bgOwner->PopBGChore(bgChore.GetObjectName());
    mbEnded = true;
}

bool DialogItemInstance::IsDone(String& branchOut) const
{
    // branchOut is left alone until the item has ended.
    if (mbEnded)
        branchOut = mBranchJump;
    return mbEnded;
}

// ---- Choice texts ----

String DialogItemInstance::GetDisplayText()
{
    if (mpElement == nullptr)
        return String();
    // The current exchange's text is preferred, the item's is the fallback. An exchange without
    // lines is passed over unless the behaviour flag allows it. HasPlayableExchange may change the
    // current exchange, so the index is read after it.
    if (mpElement->GetNumExchanges() > 0 && HasPlayableExchange()) {
        Ptr<DialogExchange> exchange = mpElement->GetExchange(GetCurrentExchangeIndex());
        if (exchange != nullptr &&
            (exchange->GetNumLines() > 0 ||
             DialogManager::Get().HasBehaviorFlag(DialogManager::eAllowDispTextForEmptyExchanges))) {
            String text = exchange->mDispTextProxy.GetText(true);
            if (!text.Empty())
                return text;
        }
    }
    return mpElement->mDispTextProxy.GetText(true);
}

String DialogItemInstance::GetFirstLineText()
{
    if (mpElement == nullptr || mpElement->GetNumExchanges() == 0 || !HasPlayableExchange())
        return String();
    Ptr<DialogExchange> exchange = mpElement->GetExchange(GetCurrentExchangeIndex());
    if (exchange == nullptr || exchange->GetNumLines() == 0)
        return String();
    Ptr<DialogLine> line = exchange->GetLine(0);
    return line != nullptr ? line->mLangResProxy.GetText(true) : String();
}

Handle<ZarnTexture> DialogItemInstance::GetTexture()
{
    if (mpElement == nullptr)
        return Handle<ZarnTexture>();
    // Looks at the current exchange as it stands and does not advance, unlike the texts above. An
    // exchange texture whose object cannot be had gives way to the item's.
    if (Ptr<DialogExchange> exchange = mpElement->GetExchange(GetCurrentExchangeIndex())) {
        if (!exchange->mhTexture.IsEmpty() && exchange->mhTexture.GetObject() != nullptr)
            return exchange->mhTexture;
    }
    return mpElement->mhTexture;
}
