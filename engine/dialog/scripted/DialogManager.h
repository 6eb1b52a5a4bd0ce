#pragma once
// The owner of every run of the scripted dialogs. Scripts queue runs of a dialog or a solo item
// by name; each gets an instance id and starts at the end of the next frame's update. The
// manager advances the running instances once a frame, deletes those that ended, answers lookups
// by id, and keeps the engine-wide settings of the dialog runtime: behaviour flags, the agent
// remap of exchange chores, the exchange-repeated callback and the id of the run that is making
// a chore's controller. What the player saw and chose lives in "runtime_dialog_logic.prop", one
// nested state set per element, which save games carry.
//
// One global object. Main thread only.

#include "foundation/DArray.h"
#include "foundation/DCArray.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "resources/HandleBase.h"

#include <cstdint>

class DialogInstance;
class DialogItem;
class DialogResource;
class PropertySet;

class DialogManager {
public:
    // mBehaviorFlags bits, each switched on by its script function and never off again.
    enum : int32_t {
        eBCEnterItemBehavior = 0x1,
        eBCItemExecuteBehavior = 0x2,
        eBGChoreBehaviorVersion2 = 0x4,
        eAllowDispTextForEmptyExchanges = 0x8,
    };
    static constexpr int32_t kMaxID = 2147483647;
    static constexpr const char* kRuntimePropsName = "runtime_dialog_logic.prop";

    // A run waiting for the next frame.
    struct Pending {
        DialogInstance* mpInstance = nullptr;
        String mName;
        String mStartBranch;
    };

    DialogManager() = default;
    ~DialogManager();
    DialogManager(const DialogManager&) = delete;
    DialogManager& operator=(const DialogManager&) = delete;

    static DialogManager& Get();

    // Start-up, before the game-logic set and the element defaults: the runtime set exists and
    // stays in the cache.
    void InitRuntimeDialogLogic();

    // The per-frame step: prune state sets, update the runs, delete those that ended, start what
    // waits.
    void Update();
    // Start-up is over for this run of the engine: runs and the runtime state go, settings stay.
    void Shutdown();

    // Queues a run of the dialog or solo item of that name; its id, or -1 (with a line) when the
    // resource does not load, the name is both or neither, or a dialog lacks the start branch. A
    // dialog stops the current one.
    int32_t RunDialog(const Handle<DialogResource>& resource, const String& name, const String& startBranch);
    // RunDialogByResourceName stays with the rest of this interface, though nothing in the engine calls it.
    int32_t RunDialogByResourceName(const String& resourceName, const String& name, const String& startBranch);
    // Queues another dialog on a dialog run, running or asked for in this frame (which then starts
    // with that dialog); false with a line when no such run goes on, when it plays a solo item, or
    // when the dialog or its start branch is not in the run's resource (the run then ends).
    bool ContinueDialog(int32_t id, const String& name, const String& startBranch);
    // Stops the run wherever it is; false when no run has the id.
    bool StopDialog(int32_t id);
    void StopAll();
    // Deletes every run without its end callbacks and empties the remap.
    void ClearAllDialogs();
    // Stops every run, waiting ones too, as StopDialog would (its end callbacks run, so a script
    // thread waiting for it wakes), then clears them all.
    void EndAllDialogs();
    // Empties the runtime dialog-logic set.
    void ClearRuntimeState();
    // Drops the element state sets queued for removal that have become empty.
    void PruneStateSets();

    // Names an element state set to remove at the next update when it is empty by then.
    void QueueStateSetRemoval(const String& name) { mStateSetsToPrune.AppendElement(name); }
    int GetNumStateSetsToPrune() const { return mStateSetsToPrune.GetSize(); }

    // The run of that id: running, waiting as a dialog, or waiting as a solo item; null when none.
    DialogInstance* GetDialogInstance(int32_t id) const;
    // The id under which the instance runs or waits; -1 when none.
    int32_t GetInstanceID(const DialogInstance* instance) const;
    DialogInstance* GetCurrentInstance() const;
    bool IsAnyDialogActive() const;
    int32_t CountSoloItemInstances() const;
    // The current dialog's id, else the one run playing a solo item, else -1.
    int32_t GetActiveInstanceID() const;
    bool IsPending(int32_t id) const { return mPendingRuns.find(id) != mPendingRuns.end(); }
    Ptr<DialogItem> GetPendingSoloItem(int32_t id) const;
    // Cuts the current line of the run (of every run) short.
    void AdvanceCurrentLine(int32_t id);
    void AdvanceAllCurrentLines();

    // Runs the script "name(<uid>)" when a callback is named.
    void SetExchangeRepeatedCallback(const String& name) { mExchangeRepeatedCallback = name; }
    const String& GetExchangeRepeatedCallback() const { return mExchangeRepeatedCallback; }
    void CallExchangeRepeatedCallback(uint32_t uid);
    void SetChoreAgentRemap(const Map<String, String>& remap) { mChoreAgentRemap = remap; }
    const Map<String, String>& GetChoreAgentRemap() const { return mChoreAgentRemap; }
    // The agent name the remap gives the name, or the name itself.
    String RemapAgentName(const String& name) const;

    bool HasBehaviorFlag(int32_t flag) const { return (mBehaviorFlags & flag) != 0; }
    void SetBehaviorFlag(int32_t flag) { mBehaviorFlags |= flag; }

    // The running instances; owned.
    Map<int32_t, DialogInstance*> mInstances;
    Map<int32_t, Pending> mPendingRuns;
    DCArray<String> mStateSetsToPrune;
    int32_t mStartingID = -1;
    Pending mStarting;
    bool mbStartingIsContinue = false;
    int32_t mBehaviorFlags = 0;
    int32_t mCurrentID = -1;
    int32_t mNextID = 1;
    // The run that is making a chore's controller: lines performed in that chore carry its id.
    int32_t mChoreInstanceID = -1;
    Map<String, String> mChoreAgentRemap;
    String mExchangeRepeatedCallback;

private:
    // The running instances again, in id order and side by side, for the frame's walk; the
    // manager changes both together.
    struct RunEntry {
        int32_t mID;
        DialogInstance* mpInstance;
    };
    DArray<RunEntry> mRunOrder;
    // Counts the changes of the running instances, which callbacks may make during the walk.
    uint32_t mInstancesGeneration = 0;
    // Scratch of the update, kept so that a frame allocates nothing once they have grown.
    DArray<int32_t> mEndedIDs;
    DArray<DialogInstance*> mEndedInstances;

    int32_t NextInstanceID();
    void AddRunning(int32_t id, DialogInstance* instance);
    void RemoveRunning(int32_t id);
    // The place of the first entry whose id is not below id.
    int32_t FindRunPlace(int32_t id) const;
    void StartPendingRuns();
    // Forgets the waiting dialog run, deleting its instance unless a running entry owns it.
    void DropStarting();
};

// The runtime dialog-logic set, created in the cache when missing.
Handle<PropertySet> GetRuntimeDialogLogicProps();
