// Foot steps: the module and its keys, the feet measured frame by frame on a fixed frame time, the
// walk animator's gate, and the step sounds, each seen as a new controller named after its file.
#include "../scene/SceneFixture.h"

#include "animation/PlaybackController.h"
#include "foundation/GameClock.h"
#include "foundation/Periodic.h"
#include "meta/MetaContainerTypes.h"
#include "navigation/FootSteps.h"
#include "navigation/WalkAnimator.h"
#include "resources/HandleMeta.h"
#include "sound/Sound.h"
#include "sound/SoundMeta.h"

#include <algorithm>
#include <string>
#include <vector>

namespace scenetest {
namespace {

// Moves foot nodes by hand and checks which step sounds the module starts. Walker builds a class
// set that inherits the module's set, creates the agent and its feet, and attaches the module
// last; SetHeight then places a foot, Periodic::CallAll runs one measurement, and NewSteps reports
// the controllers that have appeared since it was last called. Calling NewSteps and dropping the
// result sets the baseline, so tests do that after their setup. The clock, the controller list and
// the module registration are shared beyond one walker, and the destructor resets the clock and
// empties out the controllers.
class FootStepsTest : public SceneFixture {
protected:
    FootStepsTest()
    {
        // The order matters here: the module's functions are registered, its defaults written, and
        // the module sets initialised before mModule is fetched for the walkers to inherit.
        mSceneJoints.mModules->FootSteps = AgentModuleDescription::Module(&FootSteps::SetupAgentModule, &FootSteps::WriteDefaultModuleProps);
        EXPECT_TRUE(FootSteps::WriteDefaultModuleProps());
        AgentModules::InitModuleProps();
        mModule = AgentModules::GetModuleProps(AgentModules::eFootSteps);
        GameClock::SetForTest(0, 1.0f / 30.0f);
        // "missing.wav" and "gone.wav", which some tests use, are left out of the cache on
        // purpose, so their handles have nothing to load.
        for (const char* name : {"step0.wav", "step1.wav", "step2.wav"}) {
            auto* sound = static_cast<SoundData*>(GetMetaClassDescription<SoundData>()->New());
            sound->mName = String(name);
            mCache->AddCachedObject<SoundData>(String(name), sound);
        }
    }
    ~FootStepsTest() override
    {
        GameClock::Reset();
        // Controllers are killed before the purge, so those still playing when a test ends do not
        // stay in the shared list for the next one.
        PlaybackController::KillAll();
        PlaybackController::PurgeUnreferenced();
        mFeet.clear();
        mModule = Handle<PropertySet>();
    }

    static DCArray<String> Names(std::initializer_list<const char*> names)
    {
        DCArray<String> out;
        for (const char* name : names)
            out.AppendElement(String(name));
        return out;
    }
    static DCArray<Handle<SoundData>> Sounds(std::initializer_list<const char*> names)
    {
        DCArray<Handle<SoundData>> out;
        for (const char* name : names)
            out.AppendElement(Handle<SoundData>(String(name)));
        return out;
    }

    // An agent with the module, feet "LeftFoot" and "RightFoot" under its node (standing at
    // height 0.1), the foot-node names and sound files of the class set.
    Ptr<Agent> Walker(const std::string& name, const DCArray<String>& feet, const DCArray<Handle<SoundData>>& sounds,
                      bool withModule = true)
    {
        // The set takes its name from the agent, so walkers made in one test need different names
        // to have sets of their own.
        Handle<PropertySet> set = MakeSet(name + ".prop");
        if (withModule)
            set.GetObject()->AddParent(mModule, false);
        set.GetObject()->SetKeyValue(Symbol("Footsteps - Foot Nodes"), feet);
        set.GetObject()->SetKeyValue(Symbol("Footsteps - Sound files"), sounds);
        Ptr<Agent> agent = MakeAgent(name, {set});
        // Both nodes are made whatever the feet argument lists, so a test can watch one foot,
        // both, or name a foot that has no node.
        for (const char* foot : {"LeftFoot", "RightFoot"}) {
            Ptr<Node> node = Node::Create();
            node->mName = Symbol(foot);
            node->AttachTo(agent->mpNode.Get(), false);
            // Height 0.1 is above the default upper threshold of 0.075, so a new walker's foot
            // counts as lifted and its first fall below 0.05 is a step.
            node->SetLocalPosition(Vector3(0.0f, 0.1f, 0.0f));
            mFeet.push_back(node);
        }
        // Attached after the feet exist, because the module looks up its foot nodes by name to
        // build the monitors.
        AgentModules::AttachModules(*agent);
        return agent;
    }
    Ptr<Agent> Walker(const std::string& name) { return Walker(name, Names({"LeftFoot"}), Sounds({"step0.wav"})); }

    // The name has to be one of the nodes made by Walker, since the result of the search is
    // dereferenced directly.
    static Node& Foot(const Ptr<Agent>& agent, const char* name) { return *agent->FindNode(Symbol(name)); }
    static void SetHeight(const Ptr<Agent>& agent, const char* foot, float height)
    {
        Foot(agent, foot).SetLocalPosition(Vector3(0.0f, height, 0.0f));
    }
    // The drain runs the key callbacks before returning, so a test can read the module's members
    // on the next line.
    template <class T>
    static void SetKey(const Ptr<Agent>& agent, const char* key, const T& value)
    {
        agent->GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }

    // The names of the controllers made since the last call, oldest first.
    std::vector<std::string> NewSteps()
    {
        std::vector<std::string> names;
        using List = PlaybackController::List;
        for (PlaybackController* c = PlaybackController::GetList().GetHead(); c != nullptr; c = List::Next(c)) {
            // Controllers are told apart by address, and the seen ones are remembered for the
            // whole test, so a controller is reported once even while it stays in the list.
            if (std::find(mSeen.begin(), mSeen.end(), c) != mSeen.end())
                continue;
            mSeen.push_back(c);
            std::string name = "another controller";
            // A Symbol is compared with the known file names to get a readable text back; a
            // controller with another name keeps the placeholder and fails the comparison visibly.
            for (const char* file : {"step0.wav", "step1.wav", "step2.wav", "missing.wav", "gone.wav"}) {
                if (c->mName == Symbol(file))
                    name = file;
            }
            names.push_back(name);
        }
        return names;
    }

    // A walk animator on the agent whose forward controller is blended in that far.
    static void GiveWalkAnimator(const Ptr<Agent>& agent, float forwardContribution)
    {
        auto* walker = new WalkAnimator();
        agent->mpNode->AddObject<WalkAnimator>(walker, Symbol());
        walker->mpForwardController = new PlaybackController();
        // The contribution is set directly, so no animation has to be played or mixed to reach a
        // given blend.
        walker->mpForwardController->mEffectiveContribution = forwardContribution;
    }

    Handle<PropertySet> mModule;
    std::vector<Ptr<Node>> mFeet;
    std::vector<PlaybackController*> mSeen;
};

TEST_F(FootStepsTest, OnlyAnAgentWithTheModuleSetGetsOneAndItsFileHoldsTheDefaults)
{
    Ptr<Agent> with = Walker("With");
    // Has the foot keys in its class set but not the module's set as parent, which shows that the
    // keys alone do not attach a module.
    Ptr<Agent> without = Walker("Without", Names({"LeftFoot"}), Sounds({}), false);
    ASSERT_NE(FootSteps::GetForAgent(*with), nullptr);
    EXPECT_EQ(FootSteps::GetForAgent(*without), nullptr);

    PropertySet& set = *mModule.GetObject();
    struct FloatKey {
        const char* key;
        float value;
    } floats[] = {{"Footsteps - Volume Adjust", 0.9f}, {"Footsteps - Min Height", 0.05f}, {"Footsteps - Max Height", 0.075f}};
    for (const FloatKey& row : floats) {
        // No default is negative, so a value that was not read cannot pass as one. The booleans
        // and arrays below start out different from their defaults for the same reason.
        float value = -1.0f;
        EXPECT_TRUE(set.GetKeyValue(Symbol(row.key), value)) << row.key;
        EXPECT_FLOAT_EQ(value, row.value) << row.key;
    }
    bool use = false, preload = true;
    EXPECT_TRUE(set.GetKeyValue(Symbol("Footsteps - Use Walk Animator"), use));
    EXPECT_TRUE(set.GetKeyValue(Symbol("Footsteps - Preload"), preload));
    EXPECT_TRUE(use);
    EXPECT_FALSE(preload);
    DCArray<String> feet = Names({"x"});
    DCArray<Handle<SoundData>> sounds = Sounds({"x.wav"});
    EXPECT_TRUE(set.GetKeyValue(Symbol("Footsteps - Foot Nodes"), feet));
    EXPECT_TRUE(set.GetKeyValue(Symbol("Footsteps - Sound files"), sounds));
    EXPECT_TRUE(feet.IsEmpty());
    EXPECT_TRUE(sounds.IsEmpty());

    // The module took the file's values, and one monitor per foot that has a node.
    FootSteps& module = *FootSteps::GetForAgent(*with);
    EXPECT_FLOAT_EQ(module.mVolumeAdjust, 0.9f);
    // "Nose" has no node: all three names are kept but only two monitors are made, so a monitor's
    // index is not the index of its name. RightFoot is name 2 and monitor 1.
    SetKey(with, "Footsteps - Foot Nodes", Names({"LeftFoot", "Nose", "RightFoot"}));
    ASSERT_EQ(module.mMonitors.GetSize(), 2);
    EXPECT_EQ(module.mMonitors[1].mpNode.Get(), &Foot(with, "RightFoot"));
    EXPECT_EQ(module.mFootNodeNames.GetSize(), 3);
    // Changed thresholds have to reach the monitors that already exist, not just the module.
    SetKey(with, "Footsteps - Min Height", 0.02f);
    SetKey(with, "Footsteps - Max Height", 0.2f);
    for (const FootSteps::FootStepMonitor& monitor : module.mMonitors) {
        EXPECT_FLOAT_EQ(monitor.mMinHeight, 0.02f);
        EXPECT_FLOAT_EQ(monitor.mMaxHeight, 0.2f);
        EXPECT_EQ(monitor.mpAgent.Get(), with.Get());
        EXPECT_NEAR(monitor.mLastLocalPos.y, 0.1f, 1e-6f);
    }
}

TEST_F(FootStepsTest, MovingTheModuleToAnotherAgentLeavesTheFirstAgentsKeysBehind)
{
    Ptr<Agent> first = Walker("First");
    Ptr<Agent> second = Walker("Second");
    FootSteps& module = *FootSteps::GetForAgent(*first);
    // "Second" has a module of its own as well; what is tested is which agent's keys the moved
    // module listens to.
    module.SetAgent(second);
    SetKey(first, "Footsteps - Volume Adjust", 0.25f);
    // Still the default, since the module no longer hears the first agent's change to 0.25.
    EXPECT_FLOAT_EQ(module.mVolumeAdjust, 0.9f);
    SetKey(second, "Footsteps - Volume Adjust", 0.5f);
    EXPECT_FLOAT_EQ(module.mVolumeAdjust, 0.5f);
    // Back to the agent that owns it: the agents go in any order.
    module.SetAgent(first);
}

TEST_F(FootStepsTest, AFootStepsWhenItFallsBelowTheLowerThresholdAfterRisingAboveTheUpper)
{
    struct Row {
        const char* name;
        std::vector<float> heights;
        std::vector<int> stepFrames;
    } rows[] = {
        {"down, up and down again", {0.1f, 0.06f, 0.04f, 0.03f, 0.08f, 0.04f}, {2, 5}},
        {"never lifted again", {0.06f, 0.04f, 0.06f, 0.04f, 0.06f, 0.04f}, {1}},
        {"resting on the ground", {0.0f, 0.0f, 0.0f}, {0}},
        {"in the air", {0.2f, 0.07f, 0.051f}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ptr<Agent> agent = Walker(row.name);
        NewSteps();
        std::vector<int> steps;
        for (int frame = 0; frame < int(row.heights.size()); ++frame) {
            SetHeight(agent, "LeftFoot", row.heights[frame]);
            Periodic::CallAll();
            if (!NewSteps().empty())
                steps.push_back(frame);
        }
        EXPECT_EQ(steps, row.stepFrames);
    }
}

TEST_F(FootStepsTest, TheWalkAnimatorLetsStepsThroughOnlyWhenItsWalkIsBlendedIn)
{
    struct Row {
        const char* name;
        bool walkAnimator;
        float contribution;
        bool useWalkAnimator;
        bool steps;
    } rows[] = {
        {"walking", true, 0.9f, true, true},
        {"blending in", true, 0.89f, true, false},
        {"standing", true, 0.0f, true, false},
        {"not asked", true, 0.0f, false, true},
        {"no walk animator", false, 0.0f, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ptr<Agent> agent = Walker(row.name);
        if (row.walkAnimator)
            GiveWalkAnimator(agent, row.contribution);
        SetKey(agent, "Footsteps - Use Walk Animator", row.useWalkAnimator);
        // Comes after the setup, so the walk animator's own forward controller is not taken for a
        // step.
        NewSteps();
        const FootSteps::FootStepMonitor& monitor = FootSteps::GetForAgent(*agent)->mMonitors[0];
        SetHeight(agent, "LeftFoot", 0.01f);
        Periodic::CallAll();
        EXPECT_EQ(NewSteps().size(), row.steps ? 1u : 0u);
        EXPECT_EQ(monitor.mbFootDown, row.steps);
        EXPECT_NEAR(monitor.mLastLocalPos.y, row.steps ? 0.01f : 0.1f, 1e-6f) << "a gated monitor is unchanged";
    }
}

TEST_F(FootStepsTest, AFrameThatRanNoTimeMeasuresNothing)
{
    Ptr<Agent> agent = Walker("Walker");
    NewSteps();
    SetHeight(agent, "LeftFoot", 0.0f);
    // Just under the shortest frame time that is measured, 0.000001 s, which is the value used
    // further down.
    GameClock::SetForTest(0, 0.0000009f);
    Periodic::CallAll();
    EXPECT_TRUE(NewSteps().empty());
    EXPECT_FALSE(FootSteps::GetForAgent(*agent)->mMonitors[0].mbFootDown);
    GameClock::SetForTest(0, 0.000001f);
    // The foot has not moved since the skipped frame, yet the step sounds now: skipping left the
    // monitor as it was, so the fall from 0.1 to 0 is still to be seen.
    Periodic::CallAll();
    EXPECT_EQ(NewSteps().size(), 1u);
}

TEST_F(FootStepsTest, StepsCycleThroughTheSoundsInOrderSkippingThoseThatDoNotLoad)
{
    struct Row {
        const char* name;
        DCArray<Handle<SoundData>> sounds;
        std::vector<std::string> played;
    } rows[] = {
        {"three", Sounds({"step0.wav", "step1.wav", "step2.wav"}),
         {"step0.wav", "step1.wav", "step2.wav", "step0.wav", "step1.wav", "step2.wav"}},
        {"the second missing", Sounds({"step0.wav", "missing.wav", "step2.wav"}),
         {"step0.wav", "step2.wav", "step0.wav", "step2.wav", "step0.wav", "step2.wav"}},
        {"none loads", Sounds({"missing.wav", "gone.wav"}), {}},
        {"none", Sounds({}), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both feet land together in every step: one sound each time.
        Ptr<Agent> agent = Walker(row.name, Names({"LeftFoot", "RightFoot"}), row.sounds);
        SetKey(agent, "Footsteps - Volume Adjust", 0.7f);
        NewSteps();
        std::vector<std::string> played;
        for (int step = 0; step < 6; ++step) {
            // 0.2 lifts the feet above the upper threshold and 0.0 lands them, so every pass of
            // the outer loop holds one landing.
            for (float height : {0.2f, 0.0f}) {
                SetHeight(agent, "LeftFoot", height);
                SetHeight(agent, "RightFoot", height);
                Periodic::CallAll();
            }
            for (const std::string& name : NewSteps())
                played.push_back(name);
        }
        EXPECT_EQ(played, row.played);
    }

    // Each step plays at the module's volume on raw time, its sound owned by its controller.
    PlaybackController* last = PlaybackController::GetList().GetTail();
    ASSERT_NE(last, nullptr);
    EXPECT_FLOAT_EQ(last->mContribution, 0.7f);
    EXPECT_TRUE(last->HasAny(PlaybackController::eRealTime));
    ASSERT_EQ(last->GetObjDataCount(), 1);
    EXPECT_EQ(last->GetObjDataList().GetHead()->mpClassDescription, GetMetaClassDescription<Sound>());
}

TEST_F(FootStepsTest, PreloadingOpensTheSoundsAsSamples)
{
    Ptr<Agent> agent = Walker("Walker", Names({"LeftFoot"}), Sounds({"step0.wav", "missing.wav"}));
    SoundData& sound = *Handle<SoundData>(String("step0.wav")).GetObject();
    // Starts as a forced stream, so the check can show that preloading clears that flag as well as
    // setting the sample flag. The list also names a file that does not load, which preloading has
    // to pass over.
    sound.mFlags = SoundData::eForceStream;
    SetKey(agent, "Footsteps - Preload", true);
    EXPECT_EQ(sound.mFlags & (SoundData::eLoadAsSample | SoundData::eForceStream), uint32_t(SoundData::eLoadAsSample));
    EXPECT_TRUE(FootSteps::GetForAgent(*agent)->mbPreload);
}

} // namespace
} // namespace scenetest
