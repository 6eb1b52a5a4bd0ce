#pragma once
// The dialog-graph system's one manager: it switches the system on when the game's preferences
// ask for it, registers the node and child classes, runs the started graphs once a frame and
// hands dialog contexts their ids.
//
// Beside it, the engine-wide sets that graphs and rules share: the game-logic set
// ("runtime_game_logic.prop", or an agent's own properties) and the dialog state
// ("all_dlg_state.prop").
//
// Main thread only.

#include "dialog/graph/DlgContextVisitor.h"
#include "dialog/graph_runtime/DlgExecutor.h"
#include "foundation/Periodic.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "resources/HandleBase.h"

#include <cstdint>
#include <functional>
#include <vector>

class PropertySet;

class DlgManager : public DlgExecutor, public Periodic {
public:
    using InstanceCallback = std::function<void(int32_t instanceID)>;

    static DlgManager* Get();
    // The manager reads the engine's preferences; a test that runs no engine hands in a set of its
    // own (null gives back the engine's).
    static void SetPrefsForTest(PropertySet* prefs);

    // Registers the classes and enables the system when "Enable Dialog System 2.0" is set.
    void Initialize();
    // Retires every run and empties both class registries; nothing while disabled.
    void Shutdown();
    // The frame's step; nothing happens while nothing runs.
    void PeriodicUpdate();
    void PeriodicCall() override { PeriodicUpdate(); }

    void OnInstanceStarted(Ptr<DlgInstance> instance) override;
    void OnInstanceRetired(Ptr<DlgInstance> instance) override;
    bool CanStart(DlgVisibilityConditionsOwnerInstance* /*visibility*/, DlgStatePropKeyOwner* /*keys*/,
                  DlgContext* /*instance*/) override
    {
        return true;
    }

    // The id of a context made without a generator of its own.
    int32_t GenerateContextID() { return ++mLastContextID; }

    // The engine registers nothing here; tools and tests may.
    std::vector<InstanceCallback> mStartedCallbacks;
    std::vector<InstanceCallback> mRetiredCallbacks;
    bool mbEnabled = false;
    uint32_t mPeriodicCalls = 0;

private:
    DlgManager() = default;
    int32_t mLastContextID = 0;
};

// A view of the chain-context registry (DlgNodeChainContext): 1 unspecified, 2 action, 3 data
// once the manager has started; none before.
namespace DlgChainContextRegistry {
void Reset();
void Clear();
bool Contains(int type);
int GetCount();
} // namespace DlgChainContextRegistry

// The preference "Enable Dialog System 2.0" of the engine preferences, parents searched; false
// without preferences or key.
bool IsDialogSystem2Enabled();

// ---- The game-logic set ----
void LoadRuntimeGameLogicProps();
Handle<PropertySet>& GetGameLogicProps();
// Makes the set the game-logic set's one parent; nothing changes when it already is a parent.
void SetGameLogicParent(const Handle<PropertySet>& parent);
// Drops the game-logic set's parents, keys and key callbacks.
void ClearGameLogicProps();
// The game logic reads the agent's properties from then on.
void SetGameLogicAgentProps(const Handle<PropertySet>& agentProps);
void SetGameLogicChangedCallback(const String& functionName);
// The preference "Default Game Logic Properties", added empty to the preferences when absent.
String GetDefaultGameLogicPropsName();
void ReleaseGameLogicProps();

// ---- The dialog state ----
Handle<PropertySet> GetAllDlgStateProps();
void ClearAllDlgState();

// Registers every node and child class of the dialog graphs in their fixed order (also used by
// tools that read graphs without the engine's start-up).
void RegisterAllDlgClasses();
