#pragma once
// One run of the scripted dialogs: an interactive dialog, played through one dialog instance per
// dialog it visits, or a solo item, played through one item instance; never both. It owns its
// element instances, forwards the player's choice queries and picks to the current branch, calls
// its end callbacks when it stops (script threads waiting on the run are woken through them), and
// owns the background chores its elements start, each under a stack of priorities.
//
// DialogManager builds, updates and deletes runs. Main thread only.

#include "chore/Chore.h"
#include "dialog/scripted/DialogItemInstance.h"
#include "foundation/DArray.h"
#include "foundation/LinkedList.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "language/scripted/DialogInstanceID.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleBase.h"

#include <cstdint>
#include <vector>

class DialogBranchInstance;
class DialogDialogInstance;
class DialogItemInstance;
class DialogResource;
class FunctionBase;
class PlaybackController;

class DialogInstance {
public:
    // One background chore: a priority per push (the last is the one it plays at) and its clock.
    struct BGChoreState {
        DArray<int32_t> mPriorityStack;
        Ptr<PlaybackController> mChorePBC;
    };
    // What a line controller carries under "dialog_instance": the run it was started for.
    using InstanceID = ::DialogInstanceID;

    // Told the run's id when the current branch has new choices to offer.
    using ChoiceNotifier = void (*)(int32_t id);

    DialogInstance(const Handle<DialogResource>& resource, ChoiceNotifier choiceNotifier);
    ~DialogInstance();
    DialogInstance(const DialogInstance&) = delete;
    DialogInstance& operator=(const DialogInstance&) = delete;

    void RunSoloItem(const String& name);
    // Runs the dialog of that name, resuming its instance when this run visited it before (the
    // start branch is then ignored).
    void RunDialog(const String& name, const String& startBranch);
    // The dialog instance of that name (made when missing) starts at the named branch when it next
    // runs; nothing changes when the resource has no such dialog or branch.
    void SetActiveBranch(const String& dialogName, const String& branchName);
    // Once a frame; most frames a solo item only waits, and nothing is called.
    void Update()
    {
        if (!mDialogInstances.empty() || (mpSoloItemInstance != nullptr && !mpSoloItemInstance->IsWaiting()) ||
            !mQueued.empty())
            UpdateSteps();
    }
    // Ends the run: the end callbacks run with the id (again on every call), then it is ended.
    // A call from inside those callbacks does nothing: the outer one ends the run.
    void Stop();
    // Deletes the run, or, while one of its calls is under way (a callback of its own asked for
    // this), marks it to be deleted when that call has returned.
    static void Destroy(DialogInstance* instance);

    DialogItemInstance* GetSoloItemInstance() const { return mpSoloItemInstance; }
    bool IsSpoken() const { return mbSpoken; }
    void SetSpoken(bool spoken) { mbSpoken = spoken; }
    bool IsEnded() const { return mbEnded; }
    DialogItemInstance* GetCurrentItemInstance() const;
    DialogDialogInstance* GetActiveDialogInstance() const;
    DialogBranchInstance* GetCurrentBranchInstance() const;
    void DeleteDialogInstances();

    // The choices of the current branch; the defaults without one.
    int32_t GetNumChoices() const;
    String GetChoiceDispText(int32_t index) const;
    String GetChoiceFirstLine(int32_t index) const;
    String GetChoiceName(int32_t index) const;
    Handle<ZarnTexture> GetChoiceTexture(int32_t index) const;
    Symbol GetChoiceUserData(int32_t index) const;
    void SelectChoice(int32_t index);
    // The current branch has new choices: the notifier is told the id.
    void NotifyNewChoices();

    // A timed text showed all its lines.
    void OnTimedTextFinished();
    // Skips asked past the last line of an exchange: the run's next line takes them if it begins
    // in the next update (the run moves to its next item there); any later, they are dropped.
    void CarrySkips(int32_t skips);
    int32_t TakeCarriedSkips();

    bool HasBGChore(const String& name) const { return mBGChoreStates.find(name) != mBGChoreStates.end(); }
    void PushBGChore(const String& name, int32_t priority);
    void PopBGChore(const String& name);
    void RemoveAllBGChores();
    const BGChoreState* GetBGChoreState(const String& name) const;

    // Head first; each callback is called with the id as an int.
    LinkedList<FunctionBase, 0>& GetEndCallbacks() { return mEndCallbacks; }

    // The subtitles read this first byte: a run that is not spoken hides its lines.
    bool mbSpoken = true;
    bool mbEnded = false;
    // Beside the flags: what the frame's update looks at for every run.
    DialogItemInstance* mpSoloItemInstance = nullptr;
    Map<String, DialogDialogInstance*> mDialogInstances;
    HandleLock<DialogResource> mhDialogResource;
    ChoiceNotifier mChoiceNotifier = nullptr;
    LinkedList<FunctionBase, 0> mEndCallbacks;
    String mActiveDialogName;
    int32_t mInstanceID = -1;
    Map<String, BGChoreState> mBGChoreStates;

    // Callbacks run inside the run's own loops (an exchange begins, an item ends, the run stops);
    // what they ask of the run waits until the outermost of its calls returns, so that nothing
    // the loop stands on is deleted under it. Its element instances hold it busy too where the
    // clocks call them (a line's chore ends). The run may be deleted when the last scope goes.
    class BusyScope {
    public:
        explicit BusyScope(DialogInstance& instance);
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
        ~BusyScope();

    private:
        DialogInstance& mInstance;
    };

private:
    struct Request {
        enum Kind { eSelectChoice, eSetBranch } mKind;
        int32_t mIndex = -1;
        String mDialogName;
        String mBranchName;
    };
    void Perform(const Request& request);
    void SelectChoiceNow(int32_t index);
    void SetActiveBranchNow(const String& dialogName, const String& branchName);

    int32_t mBusy = 0;
    int32_t mCarriedSkips = 0;
    int32_t mCarriedSkipsFrame = -1;
    bool mbDoomed = false;
    bool mbStopping = false;
    std::vector<Request> mQueued;

    // mayEnd: a run whose dialog or solo item finished ends now; otherwise at its next update.
    void UpdateSteps(bool mayEnd = true);
    DialogResource* GetResource() const;
    // A new dialog instance under the name as given; null (with a line) when the resource has no
    // dialog of that name.
    DialogDialogInstance* CreateDialogInstance(const String& name, const String& startBranch);
};
