#pragma once
// Runs one item once: plays its current exchange (the exchange's chore at priority 9900, or timed
// text when it has none), and when that ends performs the exchange's and the item's exit actions,
// picks the branch to jump to and moves the item's exchange pointer on by its playback mode.
// Branch instances make one per item they run, a run one for its solo item, and the item's
// availability test a temporary one.
//
// What must outlive the instance lives in the item's state set: the current exchange index,
// whether the item is still offered, which exchanges the current shuffle cycle used ("sp_<index>")
// and which exchanges ever began.
//
// Main thread only.

#include "dialog/scripted/DialogBaseInstance.h"
#include "dialog/scripted/DialogItem.h"
#include "foundation/DArray.h"
#include "meta/MetaType.h"
#include "render/textures/ZarnTexture.h"

class DialogExchange;
class PlaybackController;

class DialogItemInstance : public DialogBaseInstance<DialogItem> {
public:
    static constexpr int32_t kExchangeChorePriority = 9900;

    DialogItemInstance(Ptr<DialogItem> item, const String& name, int32_t instanceID, int32_t bgChorePriority);
    ~DialogItemInstance() override;

    MetaClassDescription* GetMetaDescription() override;

    // Empties the owner's slot before the instance goes: its destructor may end the chore of its
    // line, and whoever that wakes must not reach the instance through the slot.
    static void DeleteFrom(DialogItemInstance*& slot)
    {
        DialogItemInstance* doomed = slot;
        slot = nullptr;
        delete doomed;
    }

    void InitState();
    void ResetState();
    void Execute();
    void OnChoreEnd(const PlaybackController& controller);
    void Finish(bool done);
    // Each skip ends one line: the line being said takes it at once (its voice stops in the call
    // that asks, wherever in the frame that is); with none said yet, the item's next update
    // gives it to the line that begins.
    void RequestSkip();
    // Most frames an item only waits for its exchange to end.
    void Update()
    {
        if (mSkipsRequested > 0 || (mbDone && !mbEnded))
            UpdateSteps();
    }
    void EndExchange();
    // Whether the end step ran; then branchOut gets the branch to jump to.
    bool IsDone(String& branchOut) const;
    bool IsDone() const { return mbEnded; }
    // Nothing to do this frame: the exchange plays on and no skip was asked for.
    bool IsWaiting() const { return mSkipsRequested == 0 && !mbDone && !mbEnded; }

    bool AdvanceToNextExchange();
    bool HasPlayableExchange();
    bool IsPlayable();

    int32_t GetCurrentExchangeIndex();
    void SetCurrentExchangeIndex(int32_t index);
    bool IsVisible();
    void SetVisible(bool visible);
    bool IsExchangeUsed(int32_t index);
    void SetExchangeUsed(int32_t index, bool used);
    int32_t CountActiveExchanges();
    void ListExchangesNotUsed(int32_t first, int32_t last, DArray<int32_t>& out);
    void ResetShuffle(int32_t excludeIndex);

    String GetDisplayText();
    String GetFirstLineText();
    Handle<ZarnTexture> GetTexture();

    int32_t GetExitTrigger() const { return mExitTrigger; }
    PlaybackController* GetChoreController() const { return mpChoreController; }

    // Random pick among n candidates: min(n - 1, trunc(n * r / 32767)) with r the shared draw.
    static int32_t PickIndex(int32_t n);

    bool mbDone = false;
    bool mbEnded = false;
    int32_t mSkipsRequested = 0;
    bool mbExecuted = false;
    bool mbExchangeStarted = false;
    String mBranchJump;
    PlaybackController* mpChoreController = nullptr;  // one reference held
    int32_t mExitTrigger = 0;

private:
    // The exchange at index, available or not; null (with the warning) when the resource no
    // longer holds it.
    Ptr<DialogExchange> ExchangeAt(int32_t index, bool warn = true);
    // Whether the exchange at index exists and its rule holds.
    bool IsExchangeAvailable(int32_t index, bool warn = true);
    void ReleaseChoreController(bool completeIfActive);
    bool PlayExchangeChore(DialogExchange& exchange);
    bool MarkPicked(int32_t index);
    void UpdateSteps();
};

template <>
struct MetaType<DialogItemInstance> {
    static const char* TypeInfoName() { return "class DialogItemInstance"; }
};
template <>
struct MetaType<DialogBaseInstance<DialogItem>> {
    static const char* TypeInfoName() { return "class DialogBaseInstance<class DialogItem>"; }
};
