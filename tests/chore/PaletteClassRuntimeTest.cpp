// The idles acting plays: statuses moving through their states, priorities, cross-fade times,
// phase matching, explicit idles, refused repeats, dialog stops and the monitor's retiring.
#include "StyleFixtures.h"

#include <cmath>

namespace styletest {
namespace {

TEST_F(StyleTest, AnAgentsFirstStatusFadesItsIdleInAtTheLowestPriority)
{
    Ptr<Agent> hero = MakeAgent("Hero");
    ASSERT_TRUE(PlayClass("Hero", mCalm));
    Status* status = Newest("Hero");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->mState, Status::eFadingIn);
    EXPECT_EQ(status->mPriority, -600);
    EXPECT_EQ(status->mPaletteGroupID, mCalm->GetDefaultGroup()->miUniqueID);
    EXPECT_EQ(status->mKind, Status::eKindPaletteClass);
    PlaybackController* controller = status->mpController.Get();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->mName, Symbol("calm.anm"));
    EXPECT_EQ(controller->mPriority, -600);
    EXPECT_TRUE(controller->HasAny(PlaybackController::eLooping));
    EXPECT_FLOAT_EQ(controller->mFadeDuration, 0.5f);
    EXPECT_FLOAT_EQ(controller->mEffectiveContribution, 0.0f);
    EXPECT_EQ(status->mhStyleGuide, mhGuide);
    AnimOrChore talking;
    ASSERT_TRUE(hero->GetRuntimeProps()->GetKeyValue(Symbol("Talking Idle"), talking));
    EXPECT_EQ(talking.GetName(), String("calm_talk.anm"));

    // Linear over half a second: a fifth more each 0.1 s frame, then fully in.
    std::vector<float> seen;
    for (int frame = 0; frame < 10 && status->mState == Status::eFadingIn; ++frame) {
        Frame();
        seen.push_back(controller->mEffectiveContribution);
    }
    EXPECT_EQ(status->mState, Status::ePlaying);
    ASSERT_GE(seen.size(), 5u);
    EXPECT_LE(seen.size(), 6u);
    for (size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_NEAR(seen[i] - seen[i - 1], 0.2f, 1e-4f) << i;
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
}

// Whatever plays a class lets go of it before the class lets go of its palettes.
TEST_F(StyleTest, AClassThatGoesTakesTheStatusesPlayingItWithIt)
{
    Ptr<Agent> hero = MakeAgent("Hero");
    ASSERT_TRUE(PlayClass("Hero", mCalm));
    auto* passing = new ActingPaletteClass(*mCalm);
    ASSERT_TRUE(PlayClass("Hero", passing));
    Frames(2);
    ASSERT_EQ(StatusesOf("Hero").size(), 2u);
    delete passing;
    const std::vector<Status*> left = StatusesOf("Hero");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->mpPaletteClass, mCalm);
    Frames(2);
}

TEST_F(StyleTest, ARepeatedRequestForTheNewestClassAndGroupIsRefused)
{
    Ptr<Agent> hero = MakeAgent("Hero");
    ASSERT_TRUE(PlayClass("Hero", mCalm));
    Frames(6);
    struct Row {
        const char* mWhat;
        ActingPaletteClass* mClass;
        int32_t mGroup;
        bool mExpected;
    };
    const Row rows[] = {
        {"the default group by -1", mCalm, -1, false},
        {"the default group by its ID", mCalm, mCalm->GetDefaultGroup()->miUniqueID, false},
        {"a group ID the class lacks plays its default group", mCalm, 999, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PlayClass("Hero", row.mClass, row.mGroup), row.mExpected) << row.mWhat;
    EXPECT_EQ(StatusesOf("Hero").size(), 1u);

    // No class: the status fades out over its group's time, and while it does the same request
    // is still refused; once retired the agent has no idle and keeps an empty entry.
    ASSERT_TRUE(PlayClass("Hero", nullptr));
    Status* status = Newest("Hero");
    EXPECT_EQ(status->mState, Status::eFadingOut);
    EXPECT_FALSE(PlayClass("Hero", mCalm));
    Frames(6);
    EXPECT_TRUE(StatusesOf("Hero").empty());
    EXPECT_TRUE(HasEntry("Hero"));
    EXPECT_EQ(Newest("Hero"), nullptr);
}

TEST_F(StyleTest, AGroupTheClassLacksPlaysTheDefaultGroup)
{
    Ptr<Agent> hero = MakeAgent("Hero");
    ASSERT_TRUE(PlayClass("Hero", mCalm, 4242));
    Status* status = Newest("Hero");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->mPaletteGroupID, mCalm->GetDefaultGroup()->miUniqueID);
    EXPECT_EQ(status->mpController->mName, Symbol("calm.anm"));
}

TEST_F(StyleTest, ANewStatusPlaysAboveTheOldOneUntilItFinishes)
{
    Ptr<Agent> hero = MakeAgent("Hero");
    ASSERT_TRUE(PlayClass("Hero", mCalm));
    Frames(6);
    Status* first = Newest("Hero");
    ASSERT_TRUE(PlayClass("Hero", mCalm, mTense->miUniqueID));
    Status* second = Newest("Hero");
    ASSERT_NE(first, second);
    EXPECT_EQ(second->mpPredecessor, first);
    EXPECT_EQ(second->mPriority, -599);
    EXPECT_EQ(second->mpController->mPriority, -599);
    EXPECT_EQ(first->mState, Status::ePlaying);

    // Fully in after its cross-fade: the old one fades out over 0.01 s, finishes, and the new
    // one drops to its priority.
    for (int frame = 0; frame < 10 && second->mState == Status::eFadingIn; ++frame)
        Frame();
    EXPECT_EQ(second->mState, Status::ePlaying);
    EXPECT_EQ(first->mState, Status::eFadingOut);
    EXPECT_EQ(second->mPriority, -599);
    Frames(2);
    ASSERT_EQ(StatusesOf("Hero"), std::vector<Status*>{second});
    EXPECT_EQ(second->mpPredecessor, nullptr);
    EXPECT_EQ(second->mPriority, -600);
    EXPECT_EQ(second->mpController->mPriority, -600);

    // An agent's statuses are its own.
    MakeAgent("Other");
    ASSERT_TRUE(PlayClass("Other", mAngry));
    EXPECT_EQ(Newest("Other")->mPriority, -600);
}

TEST_F(StyleTest, CrossFadeTimesFollowTheGroupsOverrides)
{
    ActingPaletteGroup a, b, c;
    a.mIdleTransitionTimeOverride = 2.0f;
    struct Row {
        const char* mWhat;
        const ActingPaletteGroup* mReplaced;
        const ActingPaletteGroup* mNew;
        bool mPreference;
        float mExpected;
    };
    const Row rows[] = {
        {"A by B", &a, &b, true, 2.0f},      {"B by A", &b, &a, true, 2.0f},
        {"B by C", &b, &c, true, 0.8f},      {"B by C without the preference", &b, &c, false, 0.5f},
        {"nothing by A", nullptr, &a, true, 2.0f}, {"nothing by C", nullptr, &c, true, 0.8f},
        {"nothing at all", nullptr, nullptr, true, 0.8f}, {"nothing without the preference", nullptr, nullptr, false, 0.5f},
        {"A by nothing", &a, nullptr, true, 2.0f},
    };
    for (const Row& row : rows) {
        mPrefs->ClearKeys(true);
        if (row.mPreference)
            mPrefs->SetKeyValue(Symbol("Style Idle Transition Time"), 0.8f);
        EXPECT_FLOAT_EQ(ActingPaletteClass::GetTransitionTime(row.mReplaced, row.mNew), row.mExpected) << row.mWhat;
    }

    // The same through playing statuses: Tense (2.0) replaced by Calm's default group lasts 2.0.
    mPrefs->ClearKeys(true);
    mTense->mIdleTransitionTimeOverride = 2.0f;
    Ptr<Agent> hero = MakeAgent("Hero");
    ASSERT_TRUE(PlayClass("Hero", mCalm, mTense->miUniqueID));
    EXPECT_FLOAT_EQ(Newest("Hero")->mpController->mFadeDuration, 2.0f);
    ASSERT_TRUE(PlayClass("Hero", mCalm));
    EXPECT_FLOAT_EQ(Newest("Hero")->mpController->mFadeDuration, 2.0f);
    ASSERT_TRUE(PlayClass("Hero", mAngry));
    EXPECT_FLOAT_EQ(Newest("Hero")->mpController->mFadeDuration, 0.5f);
}

TEST_F(StyleTest, TheNewIdleStartsAtThePhaseOfTheOldOne)
{
    CachedAnimation("long.anm", 4.0f);
    CachedAnimation("flat.anm", 0.0f);
    Ptr<Agent> hero = MakeAgent("Hero");
    ASSERT_TRUE(PlayIdle("Hero", "calm.anm"));
    Frames(3);
    Newest("Hero")->mpController->SetTime(1.0f);  // halfway through a two-second loop
    ASSERT_TRUE(PlayIdle("Hero", "long.anm"));
    EXPECT_NEAR(Newest("Hero")->mpController->mTime, 2.0f, 1e-4f);

    // An old idle of no length has no phase: the new one starts at its beginning, quietly.
    MakeAgent("Flat");
    ASSERT_TRUE(PlayIdle("Flat", "flat.anm"));
    ASSERT_TRUE(PlayIdle("Flat", "long.anm"));
    EXPECT_FLOAT_EQ(Newest("Flat")->mpController->mTime, 0.0f);
    EXPECT_FALSE(mCapture.Contains("Bad time in PlaybackController"));
}

TEST_F(StyleTest, FadingOutDependsOnTheState)
{
    Ptr<Agent> hero = MakeAgent("Hero");
    // Fading in: fades out from where it stands, over its group's time.
    ASSERT_TRUE(PlayClass("Hero", mCalm));
    Frames(2);
    Status* status = Newest("Hero");
    const float reached = Contribution(status);
    status->FadeOut(-1.0f);
    EXPECT_EQ(status->mState, Status::eFadingOut);
    EXPECT_FLOAT_EQ(status->mpController->mFadeFrom, reached);
    EXPECT_FLOAT_EQ(status->mpController->mFadeDuration, 0.5f);
    Frames(4);
    EXPECT_EQ(status->mState, Status::eFadingOut);
    Frames(2);
    EXPECT_TRUE(StatusesOf("Hero").empty());

    // Nothing to play (a group without an idle): playing at once, finished at once when told.
    ASSERT_TRUE(PlayClass("Hero", mEmpty));
    Status* empty = Newest("Hero");
    EXPECT_EQ(empty->mState, Status::ePlaying);
    EXPECT_EQ(empty->mpController, nullptr);
    empty->FadeOut(-1.0f);
    EXPECT_EQ(empty->mState, Status::eFinished);
    EXPECT_EQ(empty->mpPaletteClass, nullptr);

    // A fade of no length ends the status by the next frame.
    mAngry->GetDefaultGroup()->mIdleTransitionTimeOverride = 0.0f;
    ASSERT_TRUE(PlayClass("Hero", mAngry));
    Status* sudden = Newest("Hero");
    Frame();
    sudden->FadeOut(-1.0f);
    Frame();
    EXPECT_TRUE(StatusesOf("Hero").empty());
}

TEST_F(StyleTest, AnIdleForAnAgentNobodyHasPlaysNothing)
{
    ASSERT_TRUE(PlayClass("Nobody", mCalm));
    Status* status = Newest("Nobody");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->mState, Status::ePlaying);
    EXPECT_EQ(status->mpController, nullptr);
    EXPECT_EQ(mCapture.Count("ActingPaletteClass::PaletteClassStatus::TransitionIn::local::Play Error, unable to "
                             "find agent: Nobody"),
              1u);
}

TEST_F(StyleTest, ExplicitIdlesPlayAndRepeat)
{
    Ptr<Agent> hero = MakeAgent("Hero");
    ASSERT_TRUE(PlayIdle("Hero", "other.anm"));
    Status* first = Newest("Hero");
    EXPECT_EQ(first->mKind, Status::eKindIdle);
    EXPECT_EQ(first->mPaletteGroupID, -1);
    EXPECT_EQ(first->mpPaletteClass, nullptr);
    EXPECT_EQ(first->mpController->mName, Symbol("other.anm"));
    AnimOrChore talking;
    hero->GetRuntimeProps()->GetKeyValue(Symbol("Talking Idle"), talking);
    EXPECT_TRUE(talking.GetName().Empty());

    struct Row {
        const char* mIdle;
        bool mExpected;
        size_t mStatuses;
    };
    const Row rows[] = {
        {"missing.anm", false, 1},  // only one of the two resolves
        {"other.ANM", false, 1},    // an empty idle resolves to nothing either
        {"other.anm", true, 2},     // the idle already playing starts again
    };
    for (const Row& row : rows) {
        EXPECT_EQ(PlayIdle("Hero", row.mIdle), row.mExpected) << row.mIdle;
        EXPECT_EQ(StatusesOf("Hero").size(), row.mStatuses) << row.mIdle;
    }
    // Over a palette class, an empty idle fades the newest status out and adds none.
    ASSERT_TRUE(PlayClass("Hero", mCalm));
    Status* newest = Newest("Hero");
    EXPECT_TRUE(PlayIdle("Hero", "other.ANM"));
    EXPECT_EQ(newest->mState, Status::eFadingOut);
    EXPECT_EQ(StatusesOf("Hero").size(), 3u);
}

TEST_F(StyleTest, AChoreIdlePlaysOnTheAgentThroughItsDefaultNames)
{
    Ptr<Agent> hero = MakeAgent("Hero");
    const char* const names[] = {"default", "Default", "DEFAULT"};
    for (size_t i = 0; i < std::size(names); ++i) {
        const char* name = names[i];
        SCOPED_TRACE(name);
        // The cache's names ignore case: each chore needs a file name of its own.
        const std::string file = "idle_" + std::to_string(i) + ".chore";
        CachedChore(file, name);
        ASSERT_TRUE(PlayIdle("Hero", file.c_str()));
        PlaybackController* controller = Newest("Hero")->mpController.Get();
        ASSERT_NE(controller, nullptr);
        EXPECT_TRUE(controller->HasAny(PlaybackController::eLooping));
        EXPECT_EQ(controller->mPriority, Newest("Hero")->mPriority);
        ChoreInst* inst = controller->GetObject<ChoreInst>(Symbol(), false);
        ASSERT_NE(inst, nullptr);
        EXPECT_TRUE(inst->FindAgentInstanceOfAgent(hero));
    }
}

TEST_F(StyleTest, EndingADialogEndsItsStatusesAndResetsItsAgentsKeys)
{
    auto* map = static_cast<ActorAgentMapper*>(GetMetaClassDescription<ActorAgentMapper>()->New());
    for (const char* name : {"Hero", "Other"})
        map->mActorAgentMap.SetKeyValue(Symbol(name), String(name));
    mCache->AddCachedObject(String("game.aam"), map);
    mPrefs->SetKeyValue(Symbol("Actor to Agent Map"), String("game.aam"));
    Ptr<Agent> hero = MakeAgent("Hero");
    Ptr<Agent> other = MakeAgent("Other");
    for (Agent* agent : {hero.Get(), other.Get()}) {
        PropertySet* props = agent->GetRuntimeProps();
        props->SetKeyValue(Symbol("Style Idles On"), true);
        props->SetKeyValue(Symbol("Style Idle"), String("calm"));
        props->SetKeyValue(Symbol("Style Guide"), String("guide"));
    }
    ASSERT_TRUE(PlayClass("Hero", mCalm, -1, 7));
    Frames(6);
    ASSERT_TRUE(PlayClass("Hero", mAngry, -1, 7));
    ASSERT_TRUE(PlayClass("Other", mCalm, -1, 8));

    ActingPaletteClass::StopDialogStatuses(7);
    EXPECT_TRUE(StatusesOf("Hero").empty());
    bool on = true;
    String idle("x"), guide("x");
    PropertySet* props = hero->GetRuntimeProps();
    props->GetKeyValue(Symbol("Style Idles On"), on);
    props->GetKeyValue(Symbol("Style Idle"), idle);
    props->GetKeyValue(Symbol("Style Guide"), guide);
    EXPECT_FALSE(on);
    EXPECT_TRUE(idle.Empty());
    EXPECT_TRUE(guide.Empty());

    ASSERT_EQ(StatusesOf("Other").size(), 1u);
    EXPECT_EQ(Newest("Other")->mState, Status::eFadingIn);
    other->GetRuntimeProps()->GetKeyValue(Symbol("Style Idles On"), on);
    EXPECT_TRUE(on);
}

TEST_F(StyleTest, StatusesGoWithTheirClassAndAtShutdown)
{
    Ptr<Agent> hero = MakeAgent("Hero");
    ASSERT_TRUE(PlayClass("Hero", mCalm));
    Frames(6);
    ASSERT_TRUE(PlayClass("Hero", mAngry));
    // The guide removes the class: its status goes, and the newer one no longer waits for it.
    mhGuide->RemovePaletteClass(mCalm->miUniqueID);
    mCalm = nullptr;
    ASSERT_EQ(StatusesOf("Hero").size(), 1u);
    EXPECT_EQ(Newest("Hero")->mpPredecessor, nullptr);
    EXPECT_EQ(Newest("Hero")->mPriority, -600);

    ActingPaletteClass::ClearAllStatuses();
    EXPECT_TRUE(StatusesOf("Hero").empty());
    EXPECT_TRUE(HasEntry("Hero"));
}

} // namespace
} // namespace styletest
