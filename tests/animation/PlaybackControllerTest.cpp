// The clock of one controller: advancing, ends, loops, the time it is set to, its play state and
// its fades, and the scene whose time scale it runs on.

#include "ControllerTestUtil.h"

#include "scene/Scene.h"

#include <cmath>
#include <limits>

namespace controllertest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Controllers = ControllerTest;

// A non-looping clock stops at the end it runs into: 1.9 + 0.2 gives 2, and 0.1 - 0.2 gives 0. A
// looping one turns over, so 2.1 becomes 0.1 and -0.1 becomes 1.9. Infinite or NaN steps report a
// bad time and restart at 0 when looping. Without looping, an infinite step stops at the end and a
// NaN step leaves the clock where it was.
TEST_F(Controllers, OneUpdateMovesTheClockWrapsItOrEndsIt)
{
    const struct {
        float length, time, scale;
        bool looping, endPause;
        float frame;
        float expectTime;
        int expectLoops;
        // The running offset by which the fade start moves, which is not always what the clock
        // lost. For 1.9 + 5 = 6.9 the turns take off 2 and then 4, giving 4.9 and then 0.9. That
        // is two loops and an offset of -4, although the clock moved back by 6.
        float expectFadeStartMove;
        bool expectReachedEnd, expectPaused, expectBadTime;
        Log expectNextUpdate;  // callbacks of the update after, with the clock held still
    } cases[] = {
        {2, 1.9f, 1, false, false, 0.2f, 2, 0, 0, true, false, false, {"end", "active", "completed"}},
        {2, 1.9f, 1, false, true, 0.2f, 2, 0, 0, true, true, false, {"end"}},
        {2, 1.9f, 1, true, false, 0.2f, 0.1f, 1, -2, false, false, false, {}},
        {2, 1.9f, 1, true, false, 5.0f, 0.9f, 2, -4, false, false, false, {}},
        {2, 0.1f, -1, true, false, 0.2f, 1.9f, 1, 2, false, false, false, {}},
        {2, 0.1f, -1, false, false, 0.2f, 0, 0, 0, true, false, false, {"end", "active", "completed"}},
        {2, 1.0f, 0.5f, false, false, 0.2f, 1.1f, 0, 0, false, false, false, {}},
        {2, 1.0f, 1, true, false, 0.0f, 1.0f, 0, 0, false, false, false, {}},
        {2, 1.0f, 1, false, false, kNaN, 1.0f, 0, 0, false, false, false, {}},
        {2, 1.0f, kNaN, false, false, 0.2f, 1.0f, 0, 0, false, false, false, {}},
        {2, 1.0f, kNaN, true, false, 0.2f, 0.0f, 0, 0, false, false, true, {}},
        {2, 1.0f, kInf, false, false, 0.2f, 2.0f, 0, 0, true, false, false, {"end", "active", "completed"}},
        {2, 1.0f, kInf, true, false, 0.2f, 0.0f, 0, 0, false, false, true, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "length " << k.length << " time " << k.time << " scale " << k.scale
                                        << " looping " << k.looping << " frame " << k.frame);
        mCapture.Clear();
        Log log;
        Ptr<PlaybackController> c = MakeController(k.length);
        c->SetTime(k.time);
        c->mTimeScale = k.scale;
        if (k.looping)
            c->mFlags.Set(PlaybackController::eLooping);
        if (k.endPause)
            c->mFlags.Set(PlaybackController::eEndPause);
        HookAll(*c, log);
        Start(*c);
        EXPECT_EQ(c->mTime, k.time) << "the first update only clears started";
        // Drops the active entry made by the start, so the log holds just what the tested updates
        // add.
        log.clear();

        PlaybackController::UpdateAll(k.frame, k.frame);
        EXPECT_NEAR(c->mTime, k.expectTime, 1e-5f);
        EXPECT_EQ(c->mSyncTime, c->mTime);
        EXPECT_EQ(c->mLoops, k.expectLoops);
        EXPECT_FLOAT_EQ(c->mFadeStartTime, k.expectFadeStartMove);
        EXPECT_EQ(c->HasAny(PlaybackController::eReachedEnd), k.expectReachedEnd);
        EXPECT_EQ(c->HasAny(PlaybackController::ePaused), k.expectPaused);
        EXPECT_EQ(mCapture.Contains("Bad time in PlaybackController"), k.expectBadTime);
        // Reaching the end sets the flag and runs no callbacks. They follow in the next update,
        // which gives other code one frame in which to see the controller at its final time.
        EXPECT_EQ(log, Log{});

        // With a scale of zero the clock stands still while engine time still passes, so the next
        // update handles a pending end and cannot produce a new one.
        c->mTimeScale = 0.0f;
        PlaybackController::UpdateAll(0.1f, 0.1f);
        EXPECT_EQ(log, k.expectNextUpdate);
        const bool completed = !k.expectNextUpdate.empty() && k.expectNextUpdate.back() == "completed";
        EXPECT_EQ(c->HasAny(PlaybackController::eDone), completed);
        EXPECT_EQ(c->IsActive(), !completed);
        // Handling the end clears the flag, so the same end is not reported twice.
        EXPECT_FALSE(c->HasAny(PlaybackController::eReachedEnd));
    }
}

// Each turn takes off 2 more than the one before, so n turns remove n * (n + 1). At 4096 turns
// that is about 16.8 million of the 200 million seconds, so the cap stops the turning and the
// remainder is brought into the length in one step.
TEST_F(Controllers, ARunawayLoopStopsTurningAndLandsInsideTheLength)
{
    // Scripts may set any scale: 2e8 seconds on a 2-second clock in one frame.
    Ptr<PlaybackController> c = MakeController(2.0f);
    c->mFlags.Set(PlaybackController::eLooping);
    c->mTimeScale = 1e9f;
    Start(*c);
    PlaybackController::UpdateAll(0.2f, 0.2f);
    EXPECT_GE(c->mTime, 0.0f);
    EXPECT_LT(c->mTime, 2.0f);
    EXPECT_EQ(c->mLoops, 4096);
}

TEST_F(Controllers, ALongLoopingStepLandsWhereTurningByTheRunningOffsetDoes)
{
    // 1000 seconds on a half-second clock: every value on the way is exact in single precision.
    Ptr<PlaybackController> c = MakeController(0.5f);
    c->mFlags.Set(PlaybackController::eLooping);
    c->SetTime(0.25f);
    c->mTimeScale = 5000.0f;
    Start(*c);
    // The step gives 1000.25. Offsets of 0.5, 1, 1.5 and so on are taken off until the value is no
    // more than 0.5, which needs 63 turns: together they remove 1008 and leave -7.75.
    PlaybackController::UpdateAll(0.2f, 0.2f);

    float t = 0.2f * 5000.0f + 0.25f, offset = 0.0f;
    int turns = 0;
    while (t > 0.5f) {
        offset -= 0.5f;
        t += offset;
        ++turns;
    }
    // The growing offset can overshoot far below zero, so the rest is folded back: -7.75 leaves
    // -0.25, and adding the length gives 0.25. The loop count stays 63 and the offset -31.5, as
    // the folding counts no turns.
    t = std::fmod(t, 0.5f);
    if (t < 0.0f)
        t += 0.5f;
    EXPECT_EQ(c->mTime, t);
    EXPECT_EQ(c->mLoops, turns);
    EXPECT_EQ(c->mFadeStartTime, offset);
}

// Past the end, a looping clock wraps (5 on a length of 2 gives 1) and a plain one stops at the
// length. A negative time counts back from the end in both, so -0.5 gives 1.5. With zero length,
// the plain clock set to 1 is clamped to 0 without a complaint, while a negative time or a looping
// clock reports a bad time.
TEST_F(Controllers, SetTimeLandsInsideTheLength)
{
    const struct {
        float length;
        bool looping;
        float time;
        float expect;
        bool badTime;
    } cases[] = {
        {2, false, 5, 2, false},     {2, true, 5, 1, false},       {2, false, -0.5f, 1.5f, false},
        {2, true, -0.5f, 1.5f, false}, {0, false, -1, 0, true},    {0, true, 1, 0, true},
        {0, false, 1, 0, false},     {2, false, kNaN, 0, true},    {2, true, -kInf, 0, true},
        {2, false, 1.25f, 1.25f, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "length " << k.length << " looping " << k.looping << " time " << k.time);
        mCapture.Clear();
        Ptr<PlaybackController> c = MakeController(k.length);
        if (k.looping)
            c->mFlags.Set(PlaybackController::eLooping);
        c->SetTime(k.time);
        EXPECT_EQ(c->mTime, k.expect);
        EXPECT_EQ(c->mSyncTime, k.expect);
        // An assertion and not an expectation, because the block below reads the last captured
        // line and needs one to exist.
        ASSERT_EQ(mCapture.Count("Bad time in PlaybackController"), k.badTime ? 1u : 0u);
        if (k.badTime) {
            const ConsoleCapture::Line line = mCapture.Lines().back();
            EXPECT_EQ(line.level, 0);
            EXPECT_EQ(line.channel, "");
        }
        // Setting the time to the very end does not count as reaching it, so no end callbacks are
        // put in motion.
        EXPECT_FALSE(c->HasAny(PlaybackController::eReachedEnd));
    }
}

TEST_F(Controllers, NoTimeAdvancesNothingAndHandlesNoEnd)
{
    Log log;
    Ptr<PlaybackController> c = MakeController(10.0f);
    HookAll(*c, log);
    c->Play();
    // Zero, NaN and negative frame times are all treated as no time. The started flag must survive
    // them, since it marks the one timed update that a fresh play sits out.
    for (float frame : {0.0f, kNaN, -1.0f}) {
        PlaybackController::UpdateAll(frame, frame);
        EXPECT_TRUE(c->HasAny(PlaybackController::eStarted)) << frame;
    }
    // The first update with time clears the started flag and leaves the clock at 0. The next one
    // is the first to move it.
    PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_FALSE(c->HasAny(PlaybackController::eStarted));
    EXPECT_EQ(c->mTime, 0.0f);
    PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(c->mTime, 0.1f);

    // The flag is set by hand to show that a purge deletes controllers but does not handle their
    // ends: it stays set and the log gains nothing.
    c->mFlags.Set(PlaybackController::eReachedEnd);
    PlaybackController::PurgeUnreferenced();
    EXPECT_TRUE(c->HasAny(PlaybackController::eReachedEnd));
    EXPECT_EQ(log, Log{"active"});

    // A real-time controller runs on the real frame time, even in a frame without engine time.
    c->mFlags.Clear(PlaybackController::eReachedEnd);
    c->mFlags.Set(PlaybackController::eRealTime);
    // The first argument is engine time and the second real time. Adding 0.25 to the 0.1 already
    // on the clock gives 0.35, although the engine time is zero.
    PlaybackController::UpdateAll(0.0f, 0.25f);
    EXPECT_FLOAT_EQ(c->mTime, 0.35f);
}

TEST_F(Controllers, AZeroLengthControllerSaysSoEndsAndCompletes)
{
    Log log;
    // The length is above zero but small enough to be treated as zero.
    Ptr<PlaybackController> c = StartLogged(0.00005f, log);
    PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_EQ(log, (Log{"end", "active", "completed"}));
    EXPECT_TRUE(c->HasAny(PlaybackController::eDone));
    ASSERT_EQ(mCapture.Count("Playback Controller has zero length!"), 1u);
    EXPECT_EQ(mCapture.Lines().back().level, 0);
    EXPECT_EQ(mCapture.Lines().back().channel, "");
    PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_EQ(mCapture.Count("Playback Controller has zero length!"), 1u) << "once per start";
}

TEST_F(Controllers, StopAndCompleteChangeOnlyThePlayState)
{
    Log log;
    Ptr<PlaybackController> root = MakeController(10.0f);
    Ptr<PlaybackController> child = MakeController(10.0f);
    child->SetParent(root);
    HookAll(*child, log);

    // Under an idle root, a child's stop leaves its play request: its clock goes on.
    child->Pause();
    EXPECT_EQ(log, Log{"active"});
    // The controller becomes inactive, yet no active callback is logged here, and the play request
    // stays set.
    child->Stop();
    EXPECT_EQ(log, Log{"active"});
    EXPECT_FALSE(child->HasAny(PlaybackController::eStarted | PlaybackController::ePaused));
    EXPECT_TRUE(child->HasAny(PlaybackController::ePlayRequested));
    EXPECT_FALSE(child->IsActive());
    // The pending play request is enough to move the clock under an idle root. The started flag is
    // clear, so no update is lost and the full 0.5 counts.
    PlaybackController::UpdateAll(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(child->mTime, 0.5f);

    // Completing an inactive controller runs only its completed callbacks, every time.
    log.clear();
    child->Complete();
    child->Complete();
    EXPECT_EQ(log, (Log{"completed", "completed"}));
    EXPECT_TRUE(child->HasAny(PlaybackController::eDone));

    // Done stays; a done controller plays on from its time.
    Ptr<PlaybackController> solo = MakeController(10.0f);
    solo->SetTime(3.0f);
    solo->Complete();
    // Start spends the one update that clears the started flag, so the following second takes the
    // clock from 3 to 4.
    Start(*solo);
    PlaybackController::UpdateAll(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(solo->mTime, 4.0f);
    EXPECT_TRUE(solo->HasAny(PlaybackController::eDone));
}

// A kill runs the end callbacks while the controller still plays, then the completion; whatever
// it was (just started, paused, a child of a playing tree), it answers as ended once the kill
// returns, and plays again when played.
TEST_F(Controllers, AKillEndsInOrderAndAnswersAsEndedAsItReturns)
{
    struct Case {
        const char* what;
        bool child;
        bool paused;
        bool started;  // killed in the frame of its play
    };
    const Case cases[] = {
        {"a root", false, false, false},
        {"a root just started", false, false, true},
        {"a paused root", false, true, false},
        {"a child of a playing root", true, false, false},
        {"a child just started", true, false, true},
        {"a child of a paused root", true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Log log;
        Ptr<PlaybackController> root = MakeController(10.0f);
        Ptr<PlaybackController> child = MakeController(10.0f);
        child->SetParent(root);
        PlaybackController& c = k.child ? *child : *root;
        Start(*root);
        Start(*child);
        // Playing again sets the started flag once more, so the kill lands in the same frame as a
        // play, before any update has seen it.
        if (k.started)
            c.Play();
        // The root is paused even when the child is under test, so the child has to answer as
        // paused through its parent.
        if (k.paused)
            root->Pause();
        ASSERT_TRUE(c.AnswersPlaying());
        ASSERT_EQ(c.AnswersPaused(), k.paused);
        LogCallback* end = Hook(c.mEndCallbacks, log, "end");
        // Records the controller's answer from inside the end callback, where it must still be
        // playing. Hence the entry "playing" between "end" and "completed".
        end->mAction = [&log](PlaybackController* p) { log.push_back(p->AnswersPlaying() ? "playing" : "ended"); };
        Hook(c.mCompletedCallbacks, log, "completed");
        c.Kill();
        EXPECT_EQ(log, (Log{"end", "playing", "completed"}));
        EXPECT_FALSE(c.AnswersPlaying());
        EXPECT_FALSE(c.AnswersPaused());
        PlaybackController::UpdateAll(0.1f, 0.1f);
        EXPECT_FALSE(c.AnswersPlaying()) << "nor at the next frame";

        c.Play();
        EXPECT_TRUE(c.AnswersPlaying()) << "played again";
        // The callbacks write into this case's local log. A controller outlives its last Ptr until
        // an update or purge deletes it, so they are removed before the log goes out of scope.
        DropLogCallbacks(c.mEndCallbacks);
        DropLogCallbacks(c.mCompletedCallbacks);
        child->SetParent(nullptr);
    }
}

TEST_F(Controllers, AStoppedControllerThatReachedItsEndStillEnds)
{
    Log log;
    Ptr<PlaybackController> c = MakeController(1.0f);
    HookAll(*c, log);
    Start(*c);
    PlaybackController::UpdateAll(2.0f, 2.0f);
    ASSERT_TRUE(c->HasAny(PlaybackController::eReachedEnd));
    // Stopping leaves the reached-end flag set, so the next update still ends the controller.
    // There is no active entry after the clear, because the controller is already inactive by
    // then.
    c->Stop();
    log.clear();
    PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_EQ(log, (Log{"end", "completed"}));
    EXPECT_EQ(c->mTime, 1.0f);
}

TEST_F(Controllers, AnEasedFadeFollowsTheCurveAndEndsInTheAdvanceThatReachesItsTarget)
{
    Log log;
    Ptr<PlaybackController> c = MakeController(10.0f);
    HookAll(*c, log);
    c->FadeIn(1.0f, PlaybackController::eFadeEased);
    EXPECT_EQ(c->mEffectiveContribution, 0.0f);
    EXPECT_TRUE(c->HasAny(PlaybackController::eFadingIn | PlaybackController::eFadeRunning));
    PlaybackController::UpdateAll(0.1f, 0.1f);  // started only
    log.clear();
    // These points lie on t/2 + 1.5t² - t³ at t = 0.25, 0.5 and 0.75. At 0.25 that is 0.125 +
    // 0.09375 - 0.015625 = 0.203125.
    const float expected[] = {0.203125f, 0.5f, 0.796875f};
    for (float contribution : expected) {
        PlaybackController::UpdateAll(0.25f, 0.25f);
        EXPECT_FLOAT_EQ(c->mEffectiveContribution, contribution);
        EXPECT_FLOAT_EQ(c->mMixerContribution, contribution);
    }
    EXPECT_EQ(log, Log{});
    // The fourth quarter second reaches the target, and the fade callback runs in this same
    // advance, unlike the end of the clock, which waits for the next update.
    PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_EQ(c->mEffectiveContribution, 1.0f);
    EXPECT_EQ(log, Log{"fade"});
    EXPECT_FALSE(c->HasAny(PlaybackController::eFadingIn | PlaybackController::eFadeRunning));
    // The duration is reset when a fade finishes, but the chosen curve stays as it was.
    EXPECT_EQ(c->mFadeDuration, 0.0f);
    EXPECT_EQ(c->mFadeMode, PlaybackController::eFadeEased);
}

TEST_F(Controllers, ALinearFadeTakesItsDurationInEngineTimeWhateverTheScale)
{
    Log log;
    Ptr<PlaybackController> c = MakeController(100.0f);
    c->mTimeScale = 2.0f;
    HookAll(*c, log);
    c->FadeIn(1.0f, PlaybackController::eFadeLinear);
    PlaybackController::UpdateAll(0.1f, 0.1f);
    log.clear();
    // The fade moves by engine time: 0.25 per update for a fade of one second. The clock runs at
    // twice that rate, so after four updates the fade is complete and the time stands at 2.
    for (int i = 1; i <= 3; ++i) {
        PlaybackController::UpdateAll(0.25f, 0.25f);
        EXPECT_FLOAT_EQ(c->mEffectiveContribution, 0.25f * float(i));
    }
    EXPECT_EQ(log, Log{});
    PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_EQ(c->mEffectiveContribution, 1.0f);
    EXPECT_EQ(log, Log{"fade"});
    EXPECT_FLOAT_EQ(c->mTime, 2.0f);
}

TEST_F(Controllers, AFadeOutEndsTheControllerAndAFadeOutFromNothingCompletesAtOnce)
{
    Log log;
    Ptr<PlaybackController> c = StartLogged(100.0f, log);
    c->FadeOut(0.5f, PlaybackController::eFadeLinear);
    PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(c->mEffectiveContribution, 0.5f);
    // The fade reaches zero here and marks the controller as having reached its end. The end,
    // active and completed callbacks follow in the next update, just as when the clock runs out.
    PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_EQ(log, Log{"fade"});
    EXPECT_TRUE(c->HasAny(PlaybackController::eReachedEnd));
    EXPECT_FALSE(c->HasAny(PlaybackController::eFadingOut));
    PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_EQ(log, (Log{"fade", "end", "active", "completed"}));

    Log silent;
    Ptr<PlaybackController> quiet = MakeController(100.0f);
    HookAll(*quiet, silent);
    // With nothing to fade from, FadeOut completes the controller inside the call, without waiting
    // for an update or running the end callbacks.
    quiet->SetContribution(0.0f);
    Start(*quiet);
    silent.clear();
    quiet->FadeOut(1.0f, PlaybackController::eFadeLinear);
    EXPECT_EQ(silent, (Log{"active", "completed"})) << "no end callbacks";
    EXPECT_TRUE(quiet->HasAny(PlaybackController::eDone));
}

TEST_F(Controllers, ACrossFadeAimsAtTheOutgoingContributionAndStartsNothing)
{
    Ptr<PlaybackController> out = MakeController(10.0f);
    Ptr<PlaybackController> in = MakeController(10.0f);
    out->SetContribution(0.5f);
    Start(*out);
    in->SetContribution(0.0f);
    // The -1 asks for the target to be chosen: the outgoing controller's contribution, here 0.5.
    // The incoming fade is set up but the controller is not played, so the caller has to start it.
    PlaybackController::CrossFade(out.Get(), in.Get(), 1.0f, -1.0f, PlaybackController::eFadeLinear);
    EXPECT_EQ(in->mFadeTo, 0.5f);
    EXPECT_EQ(in->mFadeFrom, 0.0f);
    EXPECT_TRUE(in->HasAny(PlaybackController::eFadeRunning));
    EXPECT_FALSE(in->IsActive() || in->HasAny(PlaybackController::eStarted));
    EXPECT_TRUE(out->HasAny(PlaybackController::eFadingOut));
    EXPECT_EQ(out->mFadeTo, 0.0f);

    Ptr<PlaybackController> alone = MakeController(10.0f);
    alone->SetContribution(0.25f);
    // With no outgoing controller the chosen target is 1. The value is slightly off -1 to show
    // that the check allows for rounding.
    PlaybackController::CrossFade(nullptr, alone.Get(), 1.0f, -1.0000005f, PlaybackController::eFadeLinear);
    EXPECT_EQ(alone->mFadeTo, 1.0f);
}

TEST_F(Controllers, APausedFadeDoesNotMove)
{
    Ptr<PlaybackController> c = MakeController(10.0f);
    c->FadeIn(1.0f, PlaybackController::eFadeLinear);
    c->Pause();
    for (int i = 0; i < 3; ++i)
        PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_EQ(c->mEffectiveContribution, 0.0f);
    EXPECT_EQ(c->mTime, 0.0f);
    c->Play();
    // The first update after Play clears the started flag and moves nothing, so two updates bring
    // the fade to 0.25 and not 0.5.
    PlaybackController::UpdateAll(0.25f, 0.25f);
    PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(c->mEffectiveContribution, 0.25f);
}

TEST_F(Controllers, AFadeThatPausesWhenDoneLeavesTheControllerPaused)
{
    Ptr<PlaybackController> c = MakeController(10.0f);
    Start(*c);
    // The arguments are duration, start, target and whether to pause afterwards: from 1 to 0.5
    // over half a second, which two updates of 0.25 complete.
    c->FadeTo(0.5f, 1.0f, 0.5f, true, PlaybackController::eFadeLinear);
    PlaybackController::UpdateAll(0.25f, 0.25f);
    PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(c->mEffectiveContribution, 0.5f);
    EXPECT_TRUE(c->HasAny(PlaybackController::ePaused));
    EXPECT_FALSE(c->HasAny(PlaybackController::ePauseWhenFadeDone | PlaybackController::eFadeRunning));

    // Without time the value is set at once.
    c->FadeTo(0.0f, 0.5f, 0.75f, false, PlaybackController::eFadeLinear);
    EXPECT_EQ(c->mContribution, 0.75f);
    EXPECT_FALSE(c->HasAny(PlaybackController::eFadeRunning));
}

TEST_F(Controllers, TheSceneBoundToTheRootScalesTheTreesTime)
{
    Ptr<PlaybackController> root = MakeController(10.0f);
    Ptr<PlaybackController> child = MakeController(10.0f);
    child->SetParent(root);
    {
        Scene scene;
        scene.mTimeScale = 0.5f;
        // Binding a scene through a child binds it to the root of the tree, so both controllers
        // report the same scene.
        child->SetScene(&scene);
        EXPECT_EQ(root->GetScene().Get(), &scene);
        EXPECT_EQ(child->GetScene().Get(), &scene);
        root->mTimeScale = 3.0f;
        EXPECT_EQ(root->GetScaledTimeScale(), 1.5f);
        EXPECT_EQ(child->GetScaledTimeScale(), 1.0f) << "only a scene bound to the controller itself";

        root->mTimeScale = 1.0f;
        // Made active without a play, the child has no started flag and already moves in the
        // update inside Start. Its extra 0.0005 is that short frame at the scene's half speed. The
        // root sits that update out and gets 0.5 from the next one.
        child->SetActive(true);
        Start(*root);  // the child already runs in this update
        PlaybackController::UpdateAll(1.0f, 1.0f);
        EXPECT_FLOAT_EQ(root->mTime, 0.5f);
        EXPECT_FLOAT_EQ(child->mTime, 0.5005f);
    }
    // The scene has been destroyed and the controllers do not keep it alive. The root falls back
    // to its own scale, so the next second counts in full and takes 0.5 to 1.5.
    EXPECT_EQ(root->GetScene().Get(), nullptr);
    PlaybackController::UpdateAll(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(root->mTime, 1.5f);
    EXPECT_FLOAT_EQ(child->mTime, 1.5005f);
}

} // namespace
} // namespace controllertest
