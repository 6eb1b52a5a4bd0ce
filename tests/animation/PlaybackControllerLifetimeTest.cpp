// How long controllers live: counted references, deletion by the update and its repeated passes,
// killing every controller, and what scripts letting go of one does.

#include "ControllerTestUtil.h"

#include "animation/PlaybackControllerMeta.h"
#include "meta/MetaClassDescription.h"
#include "script/ScriptObject.h"

namespace controllertest {
namespace {

using ControllerLifetime = ControllerTest;

// Counts the process-wide list, so the exact numbers in these tests rely on no controller being
// left over from an earlier one.
int LiveControllers()
{
    return PlaybackController::GetList().GetCount();
}

TEST_F(ControllerLifetime, OnlyTheUpdateDeletesAndOnlyWhatNobodyReferences)
{
    Ptr<PlaybackController> held = MakeController(1.0f);
    {
        Ptr<PlaybackController> copy = held;
        EXPECT_EQ(held->mRefCount, 2);
    }
    EXPECT_EQ(held->mRefCount, 1);

    // Created, played and never referenced: handled by the next update, and deleted by it.
    PlaybackController* loose = new PlaybackController();
    // Held by a bare pointer, this controller has a count of zero from the start. The update below
    // deletes it, and the pointer must not be used after that.
    loose->SetLength(1.0f);
    loose->Play();
    Ptr<PlaybackController> dropped = MakeController(1.0f);
    // Releasing the last reference does not delete the controller by itself, which is why three
    // are still listed on the next check.
    dropped = nullptr;
    EXPECT_EQ(LiveControllers(), 3);
    PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_EQ(LiveControllers(), 1);
    EXPECT_EQ(PlaybackController::GetList().GetHead(), held.Get());

    PlaybackController::PurgeUnreferenced();
    EXPECT_EQ(LiveControllers(), 1);
}

TEST_F(ControllerLifetime, DeletionPassesRepeatUntilNothingIsLeftUnreferenced)
{
    // The older controller is visited while still held, then freed by the newer one's deletion.
    Ptr<PlaybackController> older = MakeController(1.0f);
    Ptr<PlaybackController> newer = MakeController(1.0f);
    Log log;
    LogCallback* holder = Hook(newer->mEndCallbacks, log, "holder");
    // The lambda holds its own reference to the older controller and belongs to a callback of the
    // newer one, so deleting the newer one releases the older.
    holder->mAction = [keep = older](PlaybackController*) {};
    older = nullptr;
    newer = nullptr;
    // The first pass finds the older controller still referenced and skips it, then deletes the
    // newer. That brings the older one's count to zero, and it takes another pass to remove it.
    // The empty log shows that deletion runs no end callbacks.
    PlaybackController::PurgeUnreferenced();
    EXPECT_EQ(LiveControllers(), 0);
    EXPECT_EQ(log, Log{});
}

TEST_F(ControllerLifetime, ACompletedCallbackMayDropTheLastReferenceToAnother)
{
    Ptr<PlaybackController> other = MakeController(1.0f);
    Ptr<PlaybackController> ending = MakeController(1.0f);
    Log log;
    Hook(other->mCompletedCallbacks, log, "other completed");
    LogCallback* dropper = Hook(ending->mCompletedCallbacks, log, "ending completed");
    dropper->mAction = [&other](PlaybackController*) { other = nullptr; };
    Start(*ending);
    // Two seconds on a 1 second clock reach the end, but the callbacks wait for the next update.
    // That leaves room to drop the last outside reference to the ending controller first.
    PlaybackController::UpdateAll(2.0f, 2.0f);
    ending = nullptr;
    // This one update completes the ending controller, whose callback releases the other, and then
    // deletes both. The other one is deleted without being completed, so its own callback stays
    // out of the log.
    PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_EQ(log, Log{"ending completed"});
    EXPECT_EQ(LiveControllers(), 0);
}

TEST_F(ControllerLifetime, ACallbackThatPurgesKeepsItsOwnControllerAlive)
{
    Log log;
    PlaybackController* loose = new PlaybackController();
    loose->SetLength(1.0f);
    LogCallback* purger = Hook(loose->mEndCallbacks, log, "purge");
    // Nothing outside references the controller, so this purge would delete it in the middle of
    // its own kill if the kill did not keep it alive. The later "after" and "completed" entries
    // depend on that.
    purger->mAction = [](PlaybackController*) { PlaybackController::PurgeUnreferenced(); };
    Hook(loose->mEndCallbacks, log, "after");
    Hook(loose->mCompletedCallbacks, log, "completed");
    loose->Kill();
    EXPECT_EQ(log, (Log{"purge", "after", "completed"}));
    // The controller is still readable once Kill has returned; the purge that follows is what
    // deletes it.
    EXPECT_TRUE(loose->HasAny(PlaybackController::eDone));
    PlaybackController::PurgeUnreferenced();
    EXPECT_EQ(LiveControllers(), 0);
}

TEST_F(ControllerLifetime, KillAllEndsAndCompletesEveryController)
{
    Log log;
    Ptr<PlaybackController> done = MakeController(1.0f), playing = MakeController(1.0f), idle = MakeController(1.0f);
    done->Complete();
    playing->Play();
    HookAll(*done, log, "done end", "done completed");
    HookAll(*playing, log, "playing end", "playing completed", "playing active");
    HookAll(*idle, log, "idle end", "idle completed");
    // Controllers are handled in creation order. One that is already done ends and completes once
    // more, and just the playing one reports an active change, because the other two were not
    // active.
    PlaybackController::KillAll();
    EXPECT_EQ(log, (Log{"done end", "done completed", "playing end", "playing active", "playing completed", "idle end",
                        "idle completed"}));
    EXPECT_EQ(LiveControllers(), 3) << "referenced ones stay";
}

TEST_F(ControllerLifetime, TheDescriptionNamesTheMembersAndTheObject)
{
    MetaClassDescription* type = GetMetaClassDescription<PlaybackController>();
    std::vector<std::string> names;
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember)
        names.push_back(m->mpName);
    EXPECT_EQ(names, (std::vector<std::string>{"mName", "mRefCount", "mLength", "mTime", "mTimeScale", "mContribution",
                                               "mFlags", "mLoops", "mPriority"}));
    Ptr<PlaybackController> c = MakeController(1.0f);
    c->mLoops = 7;
    const MetaMemberDescription* loops = type->mpFirstMember;
    while (std::string(loops->mpName) != "mLoops")
        loops = loops->mpNextMember;
    // Reads the field through the described offset from the start of the object, which shows that
    // the offset fits the real layout and not merely that the name is listed.
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(c.Get()) + loops->mOffset), 7);

    String name;
    MetaOperation getName = type->GetOperationSpecialization(eMetaOp_GetObjectName);
    ASSERT_NE(getName, nullptr);
    EXPECT_EQ(getName(c.Get(), type, nullptr, &name), eMetaOp_Succeed);
    EXPECT_STREQ(name.c_str(), "Controller");
}

TEST_F(ControllerLifetime, LettingGoOfTheLastScriptReferenceStopsWhatWouldPlayForever)
{
    // A controller counts as leaked if it would go on without end: playing in a loop, or paused.
    // It is spared if it ends by itself, drifts, is fading out, was not played, or is already
    // done.
    const struct {
        const char* what;
        int32_t flags;
        bool play;
        bool leaked;
    } cases[] = {
        {"looping", PlaybackController::eLooping, true, true},
        {"paused", 0, false, true},
        {"playing through", 0, true, false},
        {"drifting", PlaybackController::eLooping | PlaybackController::eDrift, true, false},
        {"fading out", PlaybackController::eLooping | PlaybackController::eFadingOut, true, false},
        {"looping, never played", PlaybackController::eLooping, false, false},
        {"looping, done", PlaybackController::eLooping | PlaybackController::eDone, true, false},
    };
    MetaClassDescription* type = GetMetaClassDescription<PlaybackController>();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        mCapture.Clear();
        Ptr<PlaybackController> c = MakeController(1.0f);
        if (k.play)
            c->Play();
        else if (k.leaked)
            c->Pause();
        // The flags are set after Play or Pause, so the case's combination is in place when the
        // script lets go.
        c->mFlags.Set(k.flags);
        Ptr<ScriptObject> record = ScriptObject::GetForObject(c.Get(), type);
        EXPECT_TRUE(c->HasAny(PlaybackController::eScriptBound));
        // Deleting the record stands in for the script's last reference going away. It clears the
        // bound flag and is the moment the leak check runs.
        ScriptObject::Delete(record.Get());
        EXPECT_FALSE(c->HasAny(PlaybackController::eScriptBound));
        EXPECT_EQ(mCapture.Count("Possibly leaked playback controller"), k.leaked ? 1u : 0u);
        if (k.leaked) {
            EXPECT_EQ(mCapture.Lines().back().level, 0) << "the level a run shows unasked";
            EXPECT_EQ(mCapture.Lines().back().channel, "");
        }
        // Stopped and completed, or left playing as it was.
        EXPECT_EQ(c->IsActive(), k.play && !k.leaked);
        EXPECT_EQ(c->HasAny(PlaybackController::eDone), k.leaked || (k.flags & PlaybackController::eDone) != 0);
    }
}

TEST_F(ControllerLifetime, ADeletedControllerTakesItsScriptObjectWithIt)
{
    Ptr<PlaybackController> c = MakeController(1.0f);
    // Kept as a bare address so that it does not hold the controller alive. After the purge it
    // serves purely as a lookup key and is not followed.
    PlaybackController* address = c.Get();
    ScriptObject::GetForObject(address, GetMetaClassDescription<PlaybackController>());
    ASSERT_TRUE(ScriptObject::Find(address));
    c = nullptr;
    PlaybackController::PurgeUnreferenced();
    EXPECT_EQ(LiveControllers(), 0);
    EXPECT_FALSE(ScriptObject::Find(address));
}

} // namespace
} // namespace controllertest
