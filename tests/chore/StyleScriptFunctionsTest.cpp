// The actor and style script functions as scripts call them.
#include "StyleFixtures.h"

namespace styletest {
namespace {

// Puts an actor map in the cache and names it in the preferences before the scripts start, so the
// functions can find it by its resource name.
class StyleScriptTest : public StyleTest {
protected:
    StyleScriptTest()
    {
        auto* map = static_cast<ActorAgentMapper*>(GetMetaClassDescription<ActorAgentMapper>()->New());
        map->mActorAgentMap.SetKeyValue(Symbol("bob"), String("Bob Agent"));
        map->mActorAgentMap.SetKeyValue(Symbol("42"), String("Answer"));
        mCache->AddCachedObject(String("game.aam"), map);
        mPrefs->SetKeyValue(Symbol("Actor to Agent Map"), String("game.aam"));
        StartScripts();
    }
};

TEST_F(StyleScriptTest, ActorsMapToAgentsAndAgentsPassThrough)
{
    // 'BOB' finds "bob" and the number 42 finds "42". The table and the missing argument both give
    // an empty string and a warning, hence the count of two. select('#') counts the results that
    // AgentToActor passes through.
    Run("a = ActorToAgent('BOB') b = ActorToAgent(42) c = ActorToAgent({}) d = ActorToAgent()"
        "n = tostring(select('#', AgentToActor(1, 'two'))) m = tostring(select('#', AgentToActor()))"
        "x, y = AgentToActor(1, 'two') y = tostring(x) .. y");
    EXPECT_EQ(Global("a"), "Bob Agent");
    EXPECT_EQ(Global("b"), "Answer");
    EXPECT_EQ(Global("c"), "");
    EXPECT_EQ(Global("d"), "");
    EXPECT_EQ(mCapture.Count("warning: unable to find agent for actor: "), 2u);
    EXPECT_EQ(Global("n"), "2");
    EXPECT_EQ(Global("m"), "0");
    EXPECT_EQ(Global("y"), "1two");
}

TEST_F(StyleScriptTest, PersistentBehaviourOnlyTurnsOn)
{
    EXPECT_FALSE(GetStyleIdlePersistentBehavior());
    // The flag starts off and is read once, after both calls: passing false and then nothing still
    // ends with it on.
    Run("StyleIdleUsePersistentBehavior(false) StyleIdleUsePersistentBehavior()");
    EXPECT_TRUE(GetStyleIdlePersistentBehavior());
}

// The rows share one loaded guide, so changes build up from row to row. mGroup is the group that
// must take the new idle, or null where the call is refused. An empty or nil group name selects
// the default group, and 'guide.txt' still finds the guide.
TEST_F(StyleScriptTest, AMoodGroupsIdleIsReplacedInTheLoadedGuide)
{
    struct Row {
        const char* mCall;
        bool mResult;
        ActingPaletteGroup* mGroup;
        const char* mIdle;
    };
    const Row rows[] = {
        {"StyleGuideSetMoodGroupIdle('guide', 'calm', '', 'other.anm')", true, mCalm->GetDefaultGroup(), "other.anm"},
        {"StyleGuideSetMoodGroupIdle('guide.txt', 'CALM', 'tense', 'angry.anm')", true, mTense, "angry.anm"},
        {"StyleGuideSetMoodGroupIdle('guide', 'mad', nil, 'calm.anm')", true, mAngry->GetDefaultGroup(), "calm.anm"},
        {"StyleGuideSetMoodGroupIdle('guide', 'calm', '', 'other.wav')", false, nullptr, nullptr},
        {"StyleGuideSetMoodGroupIdle('guide', 'calm', '', 'missing.anm')", false, nullptr, nullptr},
        {"StyleGuideSetMoodGroupIdle('guide', 'sleepy', '', 'other.anm')", false, nullptr, nullptr},
        {"StyleGuideSetMoodGroupIdle('guide', 'calm', 'sleepy', 'other.anm')", false, nullptr, nullptr},
        {"StyleGuideSetMoodGroupIdle('nowhere', 'calm', '', 'other.anm')", false, nullptr, nullptr},
        {"StyleGuideSetMoodGroupIdle({}, 'calm', '', 'other.anm')", false, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mCall);
        // Copied before the call, since an earlier row has already changed this idle; a refused
        // call must leave it at that value, not at the one it had at first.
        const std::string before = mCalm->GetDefaultGroup()->mIdle.GetName().c_str();
        mCapture.Clear();
        Run(("r = tostring(" + std::string(row.mCall) + ")").c_str());
        EXPECT_EQ(Global("r"), row.mResult ? "true" : "false");
        // Every refusal logs the same line exactly once, whatever its cause.
        EXPECT_EQ(mCapture.Count("Warning, error in StyleGuideSetMoodIdle"), row.mResult ? 0u : 1u);
        if (row.mGroup != nullptr)
            EXPECT_EQ(row.mGroup->mIdle.GetName(), String(row.mIdle));
        else
            EXPECT_EQ(mCalm->GetDefaultGroup()->mIdle.GetName(), String(before.c_str()));
    }

    // The next time the group's idle starts, it is the new one.
    MakeAgent("Hero");
    // Calm's default group still holds "other.anm" from the first row, as the later rows changed
    // other groups or were refused.
    ASSERT_TRUE(PlayClass("Hero", mCalm));
    EXPECT_EQ(Newest("Hero")->mpController->mName, Symbol("other.anm"));
}

} // namespace
} // namespace styletest
