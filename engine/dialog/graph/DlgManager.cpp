/*
 * Runs the dialog graphs from start-up to shutdown and owns access to the property sets they
 * share. Initialize fills the registries if the preferences switch the system on, PeriodicUpdate
 * then moves the started runs on once a frame, and Shutdown retires them before it empties the
 * class registries. The executor base class holds the runs and reports starts and retirements
 * through the two overrides here. The game-logic functions all work on one static handle, so
 * replacing it changes the set for every caller of GetGameLogicProps.
 */
#include "dialog/graph/DlgManager.h"

#include "dialog/graph_runtime/DlgChoicesNodeInstance.h"

#include "app/GameEngineState.h"
#include "app/preferences/PreferenceSet.h"
#include "dialog/graph/DlgBranchNodes.h"
#include "dialog/graph/DlgClipboard.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgPreferences.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/graph/DlgVisibilityConditions.h"
#include "dialog/graph_runtime/DlgChoicesNodeInstance.h"
#include "dialog/graph_runtime/DlgChoreNodeInstances.h"
#include "dialog/graph_runtime/DlgIdleGroup.h"
#include "dialog/graph_runtime/DlgNodeChainContext.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"

namespace {

constexpr const char* kGameLogicName = "runtime_game_logic.prop";
constexpr const char* kDlgStateName = "all_dlg_state.prop";
constexpr const char* kDefaultGameLogicKey = "Default Game Logic Properties";

// Takes precedence over the engine's preferences while it is set. It is a borrowed pointer, so a
// test must pass null before its set goes away.
PropertySet* sTestPrefs = nullptr;

PropertySet* EnginePrefs()
{
    if (sTestPrefs != nullptr)
        return sTestPrefs;
    PreferenceSet* prefs = GameEngineState::GetPrefs();
    return prefs != nullptr ? &prefs->GetPropertySet() : nullptr;
}

} // namespace

// ---- Manager ----

void DlgManager::SetPrefsForTest(PropertySet* prefs)
{
    sTestPrefs = prefs;
}

DlgManager* DlgManager::Get()
{
    static DlgManager sManager;
    return &sManager;
}

void RegisterAllDlgClasses()
{
    DlgNodeChoices::RegisterClass();
    DlgNodeConditional::RegisterClass();
    DlgNodeChore::RegisterClass();
    DlgNodeExchange::RegisterClass();
    DlgNodeExit::RegisterClass();
    DlgNodeIdle::RegisterClass();
    DlgNodeJump::RegisterClass();
    DlgNodeLogic::RegisterClass();
    DlgNodeNotes::RegisterClass();
    DlgNodeScript::RegisterClass();
    DlgNodeSequence::RegisterClass();
    DlgNodeStart::RegisterClass();
    DlgNodeText::RegisterClass();
    DlgNodeWait::RegisterClass();
    // The folder child is never registered.
    DlgChoice choice;
    DlgChoicesChildPre pre;
    DlgChoicesChildPost post;
    DlgConditionalCase conditionalCase;
    DlgNodeSequence::Element element;
    // These five objects exist only to be asked for their class info and are destroyed on return;
    // what gets registered is the info, not the object.
    for (DlgChild* child : std::initializer_list<DlgChild*>{&choice, &pre, &post, &conditionalCase, &element})
        RegisterChildClass(child->GetClassInfo());
}

void DlgManager::Initialize()
{
    // With the preference off nothing is touched, not even the chain contexts. With it on, a
    // repeated call fills the chain contexts and type bits again, while the class registries are
    // guarded by mbEnabled.
    if (!IsDialogSystem2Enabled())
        return;
    DlgNodeChainContext::RegisterChainContexts();
    DlgNodeTypeBits::Fill();
    // A start after a shutdown finds the registries empty; a second start without one must not
    // enter the classes twice.
    if (!mbEnabled) {
        // Emptied first because a tool may already have called RegisterAllDlgClasses itself while
        // the manager was still disabled.
        ClearNodeClassRegistry();
        ClearChildClassRegistry();
        RegisterAllDlgClasses();
    }
    mbEnabled = true;
}

void DlgManager::Shutdown()
{
    // Scripts start runs whether or not the system is switched on, and a run holds handles that
    // must go before the object cache does.
    RetireAll();
    if (!mbEnabled)
        return;
    ClearNodeClassRegistry();
    ClearChildClassRegistry();
    ClearDlgClipboard();
    mbEnabled = false;
}

void DlgManager::PeriodicUpdate()
{
    ++mPeriodicCalls;
    // The offers are tested before the requests, so a taken choice's jump is obeyed this frame.
    for (size_t i = 0; i < mInstances.size(); ++i) {
        // Indexing with the size read again each turn stays valid if the list grows during the
        // call, and the copied pointer keeps hold of the run while its choices are updated.
        Ptr<DlgInstance> run = mInstances[i];
        DlgNodeInstanceChoices::UpdateChoices(run.Get());
    }
    ProcessRequests();
    UpdateInstances();
    // Comes last, so skips that were kept are still there while the runs are updated above.
    DlgNodeInstanceExchange::DropKeptSkips();
}

void DlgManager::OnInstanceStarted(Ptr<DlgInstance> instance)
{
    if (instance == nullptr || instance->mExecutionMode != DlgContext::eModeRun)
        return;
    // Callbacks run inside a loop over the vector itself, so one that adds or removes callbacks
    // here would invalidate the loop.
    for (const InstanceCallback& callback : mStartedCallbacks)
        callback(instance->miUniqueID);
}

void DlgManager::OnInstanceRetired(Ptr<DlgInstance> instance)
{
    if (instance == nullptr || instance->mExecutionMode != DlgContext::eModeRun)
        return;
    // Choices are cleared and the idle group is told to end before the listeners are called, so a
    // listener does not find the retired run's choices still on offer.
    DlgNodeInstanceChoices::ClearAllChoices(instance.Get());
    DlgIdleGroup::TransitionOutGroup(Symbol(instance->GetName().c_str()), 1, -1.0f);
    for (const InstanceCallback& callback : mRetiredCallbacks)
        callback(instance->miUniqueID);
}

// ---- Chain contexts ----

namespace DlgChainContextRegistry {

// The functions of this namespace keep no state and work directly on DlgNodeChainContext, so
// clearing here empties the registry that the graphs themselves use.
void Reset()
{
    DlgNodeChainContext::RegisterChainContexts();
}

void Clear()
{
    DlgNodeChainContext::msChainContexts.clear();
}

bool Contains(int type)
{
    return DlgNodeChainContext::GetChainContext(type) != nullptr;
}

int GetCount()
{
    return int(DlgNodeChainContext::msChainContexts.size());
}

} // namespace DlgChainContextRegistry

bool IsDialogSystem2Enabled()
{
    PropertySet* prefs = EnginePrefs();
    bool enabled = false;
    // Missing preferences, a missing key and a stored false all give the same answer: the system
    // is off.
    return prefs != nullptr && prefs->GetKeyValue(Symbol(DlgPreferences::kEnableSystemKey), enabled) && enabled;
}

// ---- Game logic ----

Handle<PropertySet>& GetGameLogicProps()
{
    static Handle<PropertySet> sGameLogic;
    return sGameLogic;
}

void LoadRuntimeGameLogicProps()
{
    // The handle must be set before the parent, because SetGameLogicParent works on whatever set
    // the handle names. That call also drops the loaded set's keys, unless the default set is
    // already its parent.
    GetGameLogicProps() = SaveGame::GetRuntimeProperties(String(kGameLogicName));
    SetGameLogicParent(Handle<PropertySet>(GetDefaultGameLogicPropsName()));
}

void SetGameLogicParent(const Handle<PropertySet>& parent)
{
    PropertySet* logic = GetGameLogicProps().GetObject();
    if (logic != nullptr && parent.GetHandleObjectInfo() != nullptr && logic->HasParent(parent, true))
        return;
    // Clearing happens even if no parent can be added afterwards. A set with parent A that is
    // given B loses A and its own keys, then gets B; given A again it is left as it was; given a
    // null handle it ends up empty and without a parent.
    ClearGameLogicProps();
    // The last test keeps the set from becoming its own parent, which could come up when an
    // agent's properties serve as the game logic and are then named as the parent.
    if (logic != nullptr && parent.GetHandleObjectInfo() != nullptr && parent.GetObject() != nullptr &&
        parent.GetObject() != logic)
        logic->AddParent(parent, false);
}

// Empties the set in place and leaves the handle pointing at it, whereas ReleaseGameLogicProps
// lets go of the handle and leaves the set's contents alone.
void ClearGameLogicProps()
{
    if (PropertySet* logic = GetGameLogicProps().GetObject()) {
        logic->DetachFromParents();
        logic->ClearKeys(true);
    }
}

void SetGameLogicAgentProps(const Handle<PropertySet>& agentProps)
{
    // A null handle is ignored and the current set stays in use; dropping it takes
    // ReleaseGameLogicProps.
    if (agentProps.GetHandleObjectInfo() != nullptr)
        GetGameLogicProps() = agentProps;
}

void SetGameLogicChangedCallback(const String& /*functionName*/) {}

String GetDefaultGameLogicPropsName()
{
    PropertySet* prefs = EnginePrefs();
    if (prefs == nullptr)
        return String();
    const Symbol key(kDefaultGameLogicKey);
    // Tested before writing, so that a name already stored is not overwritten with an empty one.
    if (!prefs->ExistKey(key, true))
        prefs->SetKeyValue(key, String());
    String name;
    prefs->GetKeyValue(key, name);
    return name;
}

void ReleaseGameLogicProps()
{
    GetGameLogicProps() = Handle<PropertySet>();
}

// ---- Dialog state ----

Handle<PropertySet> GetAllDlgStateProps()
{
    // Asked for by name on each call and not cached here, so there is no handle to release at
    // shutdown.
    return SaveGame::GetRuntimeProperties(String(kDlgStateName));
}

void ClearAllDlgState()
{
    if (PropertySet* state = GetAllDlgStateProps().GetObject()) {
        state->DetachFromParents();
        state->ClearKeys(true);
    }
}
