// The dialog-graph manager: registration by preference, across a restart, the frame step with
// nothing running, the retirement hooks, and the game-logic and dialog-state sets.
#include "DialogTest.h"

#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgPreferences.h"
#include "dialog/graph_runtime/DlgIdleGroup.h"
#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/IdleManager.h"
#include "foundation/Periodic.h"

#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// Drives the one DlgManager object directly: the fixture hands it a preference set, and the tests
// call its start-up and retirement hook by hand and reach its frame step through Periodic. The
// manager, the class registries and the game-logic set are shared between tests, so the destructor
// shuts down, clears and releases them. Tests steer start-up by writing keys into mPrefs before
// they call Initialize or LoadRuntimeGameLogicProps.
class DlgManagerTest : public DialogTest {
protected:
    DlgManagerTest()
    {
        mPrefs = CachedSet("prefs.prop");
        DlgManager::SetPrefsForTest(mPrefs.GetObject());
        DlgChainContextRegistry::Clear();
    }
    ~DlgManagerTest() override
    {
        DlgManager::Get()->Shutdown();
        // A callback may capture a test's locals by reference, as the one in the retirement test
        // does, so none may stay behind in the shared manager.
        DlgManager::Get()->mRetiredCallbacks.clear();
        DlgChainContextRegistry::Clear();
        ReleaseGameLogicProps();
    }

    void Enable(bool on) { mPrefs->SetKeyValue(Symbol(DlgPreferences::kEnableSystemKey), on); }

    // Turns the registry into type ids in registration order, as strings, so one comparison checks
    // both content and order.
    static std::vector<std::string> NodeClasses()
    {
        std::vector<std::string> names;
        for (int i = 0; i < GetNodeClassCount(); ++i)
            names.push_back(std::to_string(GetNodeClassInfoAt(i)->mTypeID));
        return names;
    }

    Handle<PropertySet> mPrefs;
};

TEST_F(DlgManagerTest, RegistersTheClassesOnlyWhenThePreferenceAsks)
{
    DlgManager& manager = *DlgManager::Get();
    struct Step {
        const char* name;
        int prefs;  // -1 no key, 0 false, 1 true
        bool enabled;
    };
    // The order matters: all steps share one preference set and a written key stays, so the absent
    // case must come first. The last step repeats true to check that a restart registers the same
    // classes again.
    const Step steps[] = {{"absent", -1, false}, {"false", 0, false}, {"true", 1, true}, {"restart", 1, true}};
    for (const Step& s : steps) {
        // Empties the registries, so the counts below come from this step's own Initialize.
        manager.Shutdown();
        if (s.prefs >= 0)
            Enable(s.prefs == 1);
        manager.Initialize();
        manager.Initialize();  // a second call enters nothing twice
        EXPECT_EQ(manager.mbEnabled, s.enabled) << s.name;
        if (!s.enabled) {
            EXPECT_EQ(GetNodeClassCount(), 0) << s.name;
            EXPECT_EQ(GetChildClassCount(), 0) << s.name;
            EXPECT_EQ(DlgNodeTypeBits::Get(13), 0) << s.name;
            EXPECT_EQ(DlgChainContextRegistry::GetCount(), 0) << s.name;
            continue;
        }
        // Type 14 is registered between 8 and 9, so it sits at index 8, where the Notes lookup
        // below expects it.
        EXPECT_EQ(NodeClasses(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "14", "9", "10",
                                                           "11", "12", "13"}))
            << s.name;
        ASSERT_EQ(GetChildClassCount(), 5) << s.name;
        const int children[] = {100, 101, 102, 104, 103};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(GetChildClassInfoAt(i)->mChildTypeID, children[i]) << s.name;
        EXPECT_EQ(FindNodeClassInfo(Symbol("Notes")), GetNodeClassInfoAt(8));
        // For type 13 the value is 1 << 12, one bit position below the id; with the class
        // unregistered it is 0.
        EXPECT_EQ(DlgNodeTypeBits::Get(13), 0x1000) << s.name;
        EXPECT_EQ(DlgChainContextRegistry::GetCount(), 3) << s.name;
    }
    manager.Shutdown();
    EXPECT_FALSE(manager.mbEnabled);
    EXPECT_EQ(GetNodeClassCount(), 0);
    EXPECT_EQ(GetChildClassCount(), 0);
}

TEST_F(DlgManagerTest, TheFrameStepRunsWithNothingRunning)
{
    DlgManager& manager = *DlgManager::Get();
    // The counter belongs to the shared manager and may already have moved in earlier tests, so
    // the difference is what counts.
    const uint32_t before = manager.mPeriodicCalls;
    Periodic::CallAll();
    Periodic::CallAll();
    EXPECT_EQ(manager.mPeriodicCalls, before + 2);
    EXPECT_EQ(manager.GetInstanceCount(), 0);
}

TEST_F(DlgManagerTest, RetiringATopLevelRunEndsItsIdleGroup)
{
    // Each run plays its idles in a group named after it.
    auto* chore = NewOf<Chore>();
    chore->SetLength(2.0f);
    const Handle<Chore> idle(mCache->AddCachedObject<Chore>(String("idle.chore"), chore));
    // The numbers in the names match the miUniqueID values 7 and 8 given to the contexts below,
    // which is how retirement gets from a run to its group.
    Ptr<DlgIdleGroup> groups[] = {DlgIdleGroup::Get(Symbol("DlgContext7"), true),
                                  DlgIdleGroup::Get(Symbol("DlgContext8"), true)};
    Ptr<IdleInstance> idles[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(groups[i], nullptr);
        idles[i] = groups[i]->GetOrCreateInstance(1);
        idles[i]->Play(idle, IdleInstance::eStyleCut, 0.0f);
    }
    DlgManager& manager = *DlgManager::Get();
    std::vector<int32_t> retired;
    manager.mRetiredCallbacks.push_back([&](int32_t id) { retired.push_back(id); });
    // A run in execution mode 1 and a pass-through search.
    DlgContext run;
    run.miUniqueID = 7;
    DlgContext search;
    search.miUniqueID = 8;
    search.mExecutionMode = DlgContext::eModePassThrough;
    Ptr<DlgInstance> top(new DlgInstance(&run, DlgObjID::GetNull()));
    Ptr<DlgInstance> choice(new DlgInstance(&search, DlgObjID::GetNull()));
    manager.OnInstanceRetired(top);
    manager.OnInstanceRetired(choice);
    EXPECT_EQ(idles[0]->mFadingOut.GetSize(), 1) << "the run's idle fades out";
    EXPECT_EQ(idles[1]->mFadingOut.GetSize(), 0) << "a search has no idles of its own";
    // Context 8 is pass-through, so its retirement reaches neither the callbacks nor the idle
    // group, although a group with its number exists.
    EXPECT_EQ(retired, std::vector<int32_t>{7});
    EXPECT_TRUE(manager.CanStart(nullptr, nullptr, nullptr));
    for (Ptr<DlgIdleGroup>& group : groups)
        group->Clear();
    PlaybackController::KillAll();
}

TEST_F(DlgManagerTest, GameLogicTakesItsDefaultParentAndKeepsAParentItHas)
{
    Handle<PropertySet> defaults = CachedSet("logic_defaults.prop");
    Handle<PropertySet> other = CachedSet("other_logic.prop");
    // Without the key, start-up adds it empty and the set has no parent.
    LoadRuntimeGameLogicProps();
    PropertySet* logic = GetGameLogicProps().GetObject();
    ASSERT_NE(logic, nullptr);
    // Starts as a space, so an empty result must have come from the stored key.
    String name(" ");
    EXPECT_TRUE(mPrefs->GetKeyValue(Symbol("Default Game Logic Properties"), name, 0));
    EXPECT_TRUE(name.Empty());
    Set<Handle<PropertySet>> parents;
    logic->GetParents(parents, false);
    EXPECT_TRUE(parents.empty());

    mPrefs->SetKeyValue(Symbol("Default Game Logic Properties"), String("logic_defaults.prop"));
    // The second load gives the same set object its parent, so the pointer taken above stays in
    // use.
    LoadRuntimeGameLogicProps();
    EXPECT_TRUE(logic->HasParent(defaults, false));
    logic->SetKeyValue(Symbol("door open"), true);
    SetGameLogicParent(defaults);
    bool open = false;
    EXPECT_TRUE(logic->GetKeyValue(Symbol("door open"), open, 0)) << "the same parent keeps the keys";
    // A different parent replaces the old one and drops the set's own keys, whereas naming the
    // current parent again left them in place.
    SetGameLogicParent(other);
    EXPECT_FALSE(logic->ExistKey(Symbol("door open"), false));
    parents.clear();
    logic->GetParents(parents, false);
    ASSERT_EQ(parents.size(), 1u);
    EXPECT_EQ(parents.begin()->GetObject(), other.GetObject());

    ReleaseGameLogicProps();
    EXPECT_EQ(GetGameLogicProps().GetObject(), nullptr);

    Handle<PropertySet> state = GetAllDlgStateProps();
    ASSERT_NE(state.GetObject(), nullptr);
    state->SetKeyValue(Symbol("seen"), true);
    // Empties the set in place: the handle taken before the call sees the keys gone.
    ClearAllDlgState();
    EXPECT_EQ(state->GetOwnKeyCount(), 0);
}

} // namespace
