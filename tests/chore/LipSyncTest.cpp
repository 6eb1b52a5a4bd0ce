// The lip-sync module: attachment and its keys, the rise-hold-fall curve frame by frame, key
// priorities, overlapping keys, table changes and reuse, enabling, and the end of the module.
#include "LipSyncFixtures.h"

#include "animation/AnimationMixerBase.h"
#include "chore/ChoreInst.h"
#include "script/ScriptPropertyLinks.h"

#include <cmath>
#include <vector>

namespace choretest {
namespace {

// The three segments as written out: rise, hold (swelling to 1.125 T halfway) and fall.
double Expected(double elapsed, double fadeIn, double hold, double fadeOut, double target)
{
    // The clamp also absorbs a division by a zero duration: a positive time over 0 is infinity,
    // which becomes 1.
    auto clamp = [](double s) { return s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s); };
    // A fade-in of 0 skips this branch even at time 0, since 0 < 0 is false, so the division below
    // never sees a zero fade-in. Halfway up, s = 0.5 gives -0.125 + 0.375 + 0.25 = 0.5 of the
    // target.
    if (elapsed < fadeIn) {
        const double s = clamp(elapsed / fadeIn);
        return target * (-s * s * s + 1.5 * s * s + 0.5 * s);
    }
    if (elapsed < fadeIn + hold) {
        const double s = clamp((elapsed - fadeIn) / hold);
        return target * (1.0 + 0.5 * s * (1.0 - s));
    }
    // The fall is the rise mirrored: s = 0 gives the full target, s = 0.5 gives 0.125 - 0.375 -
    // 0.25 + 1 = 0.5 of it, and s = 1 gives 0.
    const double s = clamp((elapsed - fadeIn - hold) / fadeOut);
    return target * (s * s * s - 1.5 * s * s - 0.5 * s + 1.0);
}

// Supplies three cached tables that the tests tell apart by content: one with two playable
// phonemes, one that maps only "MM", and one with no animation set. The tests switch between them
// by name through the "Phoneme Table" key.
class LipSyncModuleTest : public LipSyncTest {
protected:
    LipSyncModuleTest()
    {
        CachedAnimation("aa.anm");
        // Half the length of "aa.anm", so a test can see that an instance takes its own
        // animation's length and not its parent controller's.
        CachedAnimation("mm.anm", 0.5f);
        CachedTable("mouth.ptable", {{"AA", "aa.anm"}, {"MM", "mm.anm"}});
        // Here "MM" plays "aa.anm", while in "mouth.ptable" it plays "mm.anm"; counts of
        // controllers by animation name depend on which table was current.
        CachedTable("other.ptable", {{"MM", "aa.anm"}});
        CachedTable("plain.ptable");
    }

    static PlaybackController* Newest(const char* name)
    {
        PlaybackController* found = nullptr;
        for (PlaybackController* c = PlaybackController::GetList().GetHead(); c != nullptr;
             c = PlaybackController::List::Next(c))
            if (c->mName == Symbol(name))
                found = c;
        return found;
    }
    // Walks the global controller list, so the count covers all speakers, idle instances as well
    // as playing ones, and controllers that nobody references but no purge has removed yet.
    static int CountNamed(const char* name)
    {
        int count = 0;
        for (PlaybackController* c = PlaybackController::GetList().GetHead(); c != nullptr;
             c = PlaybackController::List::Next(c))
            count += c->mName == Symbol(name) ? 1 : 0;
        return count;
    }
};

TEST_F(LipSyncModuleTest, OnlyAnAgentWithTheModuleSetGetsTheModuleAndItsFourKeys)
{
    // This class set lacks the module's set as a parent, and that parent alone decides whether
    // AttachModules gives the agent a LipSync.
    Ptr<Agent> without = Speaker("Mute", false);
    EXPECT_EQ(LipSyncOf(without), nullptr);

    Ptr<Agent> speaker = Speaker("Speaker", true, "mouth.ptable");
    LipSync* lipSync = LipSyncOf(speaker);
    ASSERT_NE(lipSync, nullptr);
    EXPECT_EQ(lipSync->mAgent.Get(), speaker.Get());
    // The callbacks are counted on the runtime set, the bottom of the chain runtime, scene, class,
    // module. The values come from further up that chain, but changes are listened for here.
    PropertySet& props = *speaker->GetRuntimeProps();
    for (const char* key : {"Phoneme", "Phoneme Override", "Phoneme Table", "Phoneme Enable"})
        EXPECT_EQ(props.GetKeyCallbackCount(Symbol(key)), 1) << key;
    // The callbacks ran once: the table in the class set is current already.
    ASSERT_TRUE(lipSync->mCurrentTable);
    EXPECT_EQ(lipSync->mCurrentTable->mhTable.GetObjectName(), String("mouth.ptable"));
    EXPECT_TRUE(lipSync->mCurrentKey == PhonemeKey::GetDefault());
    EXPECT_TRUE(lipSync->mbEnabled);

    // The written module set holds the four keys at their defaults.
    const PropertySet* module = mModule.GetObject();
    ASSERT_NE(module, nullptr);
    // Each output variable starts with something other than the default, so the comparison after
    // it can only pass if GetKeyValue really wrote the stored value.
    PhonemeKey key = Key("AA", 1, 1, 1);
    ASSERT_TRUE(const_cast<PropertySet*>(module)->GetKeyValue(Symbol("Phoneme"), key));
    EXPECT_TRUE(key == PhonemeKey::GetDefault());
    key = Key("AA", 1, 1, 1);
    ASSERT_TRUE(const_cast<PropertySet*>(module)->GetKeyValue(Symbol("Phoneme Override"), key));
    EXPECT_TRUE(key == PhonemeKey::GetDefault());
    Handle<PhonemeTable> table(String("x.ptable"));
    ASSERT_TRUE(const_cast<PropertySet*>(module)->GetKeyValue(Symbol("Phoneme Table"), table));
    EXPECT_TRUE(table.GetObjectName().Empty());
    bool enabled = false;
    ASSERT_TRUE(const_cast<PropertySet*>(module)->GetKeyValue(Symbol("Phoneme Enable"), enabled));
    EXPECT_TRUE(enabled);

    // Clearing the agent takes the callbacks away.
    lipSync->ClearAgent();
    for (const char* key : {"Phoneme", "Phoneme Override", "Phoneme Table", "Phoneme Enable"})
        EXPECT_EQ(props.GetKeyCallbackCount(Symbol(key)), 0) << key;
    EXPECT_FALSE(lipSync->mAgent);
}

TEST_F(LipSyncModuleTest, ANewEntryIsBuiltOnceWithAnIdleInstancePerPlayablePhoneme)
{
    HandleObjectInfo* tableEntry = Handle<PhonemeTable>(String("mouth.ptable")).GetHandleObjectInfo();
    // Taken before the speaker exists, so the check below measures just the one lock that the
    // table's entry adds.
    const int locks = tableEntry->GetLockCount();
    Ptr<Agent> speaker = Speaker("Speaker", true, "mouth.ptable");
    LipSync& lipSync = *LipSyncOf(speaker);
    LipSync::TableEntry& entry = *lipSync.mCurrentTable;
    EXPECT_EQ(tableEntry->GetLockCount(), locks + 1);

    PlaybackController& controller = *entry.mpController;
    EXPECT_EQ(controller.mName, Symbol("mouth.ptable"));
    EXPECT_EQ(controller.mLength, 1.0f);
    EXPECT_TRUE(controller.HasAny(PlaybackController::eLooping));
    // The resting priority, 100 below the first one a key gets (11100), so a playing key mixes
    // above the idle instances.
    EXPECT_EQ(controller.mPriority, 11000);
    EXPECT_EQ(controller.mContribution, 1.0f);
    EXPECT_TRUE(controller.HasAny(PlaybackController::ePlayRequested));

    // One idle instance for "AA" and one for "MM", made in ascending order of the Symbols.
    EXPECT_EQ(entry.GetIdleCount(Symbol("AA")), 1);
    EXPECT_EQ(entry.GetIdleCount(Symbol("MM")), 1);
    EXPECT_EQ(entry.mIdleInstances.size(), 2u);
    // The parent filter leaves only this entry's instances, and the animation's name is turned
    // back into its phoneme. The check uses the Symbols' own ordering and does not assume that
    // "AA" comes before "MM".
    std::vector<Symbol> made;
    for (PlaybackController* c = PlaybackController::GetList().GetHead(); c != nullptr;
         c = PlaybackController::List::Next(c))
        if (c->GetParent().Get() == &controller)
            made.push_back(c->mName == Symbol("aa.anm") ? Symbol("AA") : Symbol("MM"));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(made[0] < made[1]);
    PlaybackController& mm = *entry.mIdleInstances.at(Symbol("MM")).GetHead()->mpController;
    EXPECT_EQ(mm.mName, Symbol("mm.anm"));
    EXPECT_EQ(mm.mLength, 0.5f);
    EXPECT_TRUE(mm.HasAny(PlaybackController::eLooping));
    // An idle instance contributes nothing of its own although its parent controller is at 1; only
    // a key raises it.
    EXPECT_EQ(mm.mContribution, 0.0f);
    EXPECT_EQ(mm.mPriority, 11000);

    // Both animations animate "mouth" with floats: one mixer, fed by both instances.
    ASSERT_EQ(entry.mAnimation.mValues.GetSize(), 1);
    auto* mixer = static_cast<AnimationMixerBase*>(entry.mAnimation.mValues[0].Get());
    EXPECT_EQ(mixer->mName, Symbol("mouth"));
    // The two lists are summed because the test asks only that both instances feed the mixer, not
    // which of its inputs count as active at rest.
    EXPECT_EQ(mixer->mActiveValues.GetCount() + mixer->mInactiveValues.GetCount(), 2);
}

TEST_F(LipSyncModuleTest, TheContributionFollowsTheCurveFromTheTimeBeforeEachFrame)
{
    struct Row {
        const char* mName;
        float mFadeIn, mHold, mFadeOut, mTarget;
        float mDt;
    };
    const Row rows[] = {
        {"rise, hold, fall", 0.1f, 0.2f, 0.1f, 1.0f, 0.02f},
        {"half strength", 0.3f, 0.1f, 0.25f, 0.5f, 0.035f},
        {"no rise starts in the hold", 0.0f, 0.2f, 0.1f, 0.8f, 0.03f},
        {"no rise or hold starts falling", 0.0f, 0.0f, 0.2f, 1.0f, 0.05f},
        {"long frames", 0.1f, 0.1f, 0.1f, 1.0f, 0.07f},
    };
    Ptr<Agent> speaker = Speaker("Speaker", true, "mouth.ptable");
    LipSync& lipSync = *LipSyncOf(speaker);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        // SetKey drains the queue of property changes, so the module's callback has already
        // started the key when the next lines look for its instance.
        SetKey(speaker, "Phoneme", Key("MM", row.mFadeIn, row.mHold, row.mFadeOut, row.mTarget));
        LipSync::TableEntry& entry = *lipSync.mCurrentTable;
        ASSERT_EQ(entry.mActiveInstances.GetCount(), 1);
        // The reference stays good after the key ends, as the instance returns to the idle pool
        // and keeps its controller; the checks after the loop rely on that.
        PlaybackController& mm = *entry.mActiveInstances.GetHead()->mpController;
        const float total = row.mFadeIn + row.mHold + row.mFadeOut;
        float elapsed = 0.0f;
        int frames = 0;
        bool sawPeak = false;
        while (elapsed < total) {
            Frame(lipSync, row.mDt);
            // The frame whose time reaches the end shows its value and then ends the key.
            const bool ends = !(elapsed + row.mDt < total);
            // On the ending frame the controller reads 0, whatever the curve says. With "long
            // frames" the frame at 0.28 reaches 0.35, past the total of 0.3: the curve would still
            // give 0.152 there, but the key has been stopped by the time the test looks.
            const double expected = ends ? 0.0 : Expected(elapsed, row.mFadeIn, row.mHold, row.mFadeOut, row.mTarget);
            EXPECT_NEAR(mm.mEffectiveContribution, expected, 1e-6) << "frame " << frames << " at " << elapsed;
            // Envelope is checked apart from the controller, so the last frame's curve value is
            // covered too, though the stopped controller no longer shows it.
            EXPECT_NEAR(LipSync::Envelope(elapsed, row.mFadeIn, row.mHold, row.mFadeOut, row.mTarget),
                        Expected(elapsed, row.mFadeIn, row.mHold, row.mFadeOut, row.mTarget), 1e-6);
            // Rise and fall stay at or below the target, so a value above it can only come from
            // the hold.
            sawPeak = sawPeak || mm.mEffectiveContribution > row.mTarget;
            if (frames == 0 && !ends) {
                // The first frame shows time 0, before dt is added. A rise gives exactly 0 there;
                // without one, both the hold and the fall begin at exactly the target, so no
                // tolerance is needed.
                EXPECT_EQ(mm.mEffectiveContribution, row.mFadeIn > 0.0f ? 0.0f : row.mTarget);
            }
            elapsed += row.mDt;
            ++frames;
        }
        // The hold swells past the target.
        if (row.mHold > 0.0f) {
            // Rows without a hold are left out, as they go straight into the fall and never pass
            // the target.
            EXPECT_TRUE(sawPeak);
        }
        // The key ended at the frame its time ran out: stopped, zeroed, idle again.
        EXPECT_TRUE(entry.mActiveInstances.IsEmpty());
        // The instance was handed back and not thrown away, and its priority is at the resting
        // value again, so the next row starts from the same state.
        EXPECT_EQ(entry.GetIdleCount(Symbol("MM")), 1);
        EXPECT_EQ(mm.mContribution, 0.0f);
        EXPECT_EQ(mm.mPriority, 11000);
        EXPECT_FALSE(mm.HasAny(PlaybackController::ePlayRequested));
        Frame(lipSync, row.mDt);
    }
}

TEST_F(LipSyncModuleTest, TheEnvelopeAtChosenTimes)
{
    struct Row {
        float mElapsed, mFadeIn, mHold, mFadeOut, mTarget;
    };
    // These cover the middles and the joints of the segments. At 0.1 with a fade-in of 0.1 the
    // hold begins, giving the plain target of 0.6. At 0.25 into a fall of 0.5 the result is half
    // of 0.7, or 0.35. The last row is 0.1 past its hold with no fall, where the result has to be
    // 0 and not a failed division.
    const Row rows[] = {
        {0.0f, 0.1f, 0.2f, 0.1f, 1.0f},  {0.05f, 0.1f, 0.2f, 0.1f, 1.0f}, {0.2f, 0.1f, 0.2f, 0.1f, 1.0f},
        {0.35f, 0.1f, 0.2f, 0.1f, 1.0f}, {0.39f, 0.1f, 0.2f, 0.1f, 0.6f}, {0.1f, 0.1f, 0.2f, 0.1f, 0.6f},
        {0.0f, 0.0f, 0.0f, 0.5f, 0.7f},  {0.25f, 0.0f, 0.0f, 0.5f, 0.7f}, {0.5f, 0.0f, 0.4f, 0.0f, 0.3f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.mElapsed << " of " << r.mFadeIn << "/" << r.mHold << "/" << r.mFadeOut);
        EXPECT_NEAR(LipSync::Envelope(r.mElapsed, r.mFadeIn, r.mHold, r.mFadeOut, r.mTarget),
                    Expected(r.mElapsed, r.mFadeIn, r.mHold, r.mFadeOut, r.mTarget), 1e-6);
    }
    // Halfway through the hold: 1.125 times the target.
    EXPECT_NEAR(LipSync::Envelope(0.2f, 0.1f, 0.2f, 0.1f, 1.0f), 1.125, 1e-6);
}

TEST_F(LipSyncModuleTest, AKeyWithoutTimeEndsAtItsFirstUpdateUnseen)
{
    Ptr<Agent> speaker = Speaker("Speaker", true, "mouth.ptable");
    LipSync& lipSync = *LipSyncOf(speaker);
    LipSync::TableEntry& entry = *lipSync.mCurrentTable;
    for (float target : {1.0f, 0.5f}) {
        // The total is 0, so the first step of 0.02 already reaches the end. The key still takes
        // an instance on arrival, and only the frame gives it back.
        SetKey(speaker, "Phoneme", Key("AA", 0.0f, 0.0f, 0.0f, target));
        ASSERT_EQ(entry.mActiveInstances.GetCount(), 1);
        PlaybackController& aa = *entry.mActiveInstances.GetHead()->mpController;
        Frame(lipSync, 0.02f);
        EXPECT_TRUE(entry.mActiveInstances.IsEmpty());
        EXPECT_EQ(aa.mEffectiveContribution, 0.0f);
        EXPECT_EQ(entry.GetIdleCount(Symbol("AA")), 1);
    }
    // Times that are not numbers end the key the same way.
    SetKey(speaker, "Phoneme", Key("AA", NAN, 0.1f, 0.1f));
    Frame(lipSync, 0.02f);
    EXPECT_TRUE(entry.mActiveInstances.IsEmpty());
}

TEST_F(LipSyncModuleTest, KeysMixAboveTheKeysStillPlayingAndThePriorityStartsOverAfterAPause)
{
    Ptr<Agent> speaker = Speaker("Speaker", true, "mouth.ptable");
    LipSync& lipSync = *LipSyncOf(speaker);
    LipSync::TableEntry& entry = *lipSync.mCurrentTable;
    std::vector<int32_t> priorities;
    for (const char* phoneme : {"AA", "MM", "AA"}) {
        // Each key lasts 0.3 and only 0.05 passes between arrivals, so all three are still playing
        // when the last one starts. That is why the counter climbs by 100 each time and does not
        // start over.
        SetKey(speaker, "Phoneme", Key(phoneme, 0.1f, 0.1f, 0.1f));
        // New keys join at the tail of the active list, so the tail is the key just set.
        priorities.push_back(entry.mActiveInstances.GetTail()->mpController->mPriority);
        Frame(lipSync, 0.05f);
    }
    EXPECT_EQ(priorities, (std::vector<int32_t>{11100, 11200, 11300}));
    EXPECT_EQ(lipSync.mNextPriority, 11400);
    // Still counting while any key plays.
    while (entry.mActiveInstances.GetCount() > 1)
        Frame(lipSync, 0.05f);
    // The override key draws from the same counter as "Phoneme": with one older key left, it gets
    // the 11400 that was next in line.
    SetKey(speaker, "Phoneme Override", Key("MM", 0.1f, 0.1f, 0.1f));
    EXPECT_EQ(entry.mActiveInstances.GetTail()->mpController->mPriority, 11400);
    while (!entry.mActiveInstances.IsEmpty())
        Frame(lipSync, 0.05f);
    // The frame with no key playing set the counter back.
    EXPECT_EQ(lipSync.mNextPriority, 11100);
    SetKey(speaker, "Phoneme", Key("AA", 0.1f, 0.1f, 0.1f));
    EXPECT_EQ(entry.mActiveInstances.GetTail()->mpController->mPriority, 11100);
}

TEST_F(LipSyncModuleTest, OverlappingKeysOfOnePhonemeGetTwoInstancesThatBothStayInThePool)
{
    Ptr<Agent> speaker = Speaker("Speaker", true, "mouth.ptable");
    LipSync& lipSync = *LipSyncOf(speaker);
    LipSync::TableEntry& entry = *lipSync.mCurrentTable;
    // The single idle instance made with the entry. The first key below uses it up, which forces
    // the second to make its own.
    EXPECT_EQ(CountNamed("mm.anm"), 1);
    SetKey(speaker, "Phoneme", Key("MM", 0.1f, 0.1f, 0.1f));
    Frame(lipSync, 0.05f);
    // The second key arrives 0.05 into the first one's 0.3. It does not cut the first short: both
    // play on, each with its own controller and elapsed time.
    SetKey(speaker, "Phoneme Override", Key("MM", 0.1f, 0.1f, 0.1f, 0.5f));
    ASSERT_EQ(entry.mActiveInstances.GetCount(), 2);
    LipSync::PhonemeInstance* first = entry.mActiveInstances.GetHead();
    LipSync::PhonemeInstance* second = entry.mActiveInstances.GetTail();
    EXPECT_NE(first->mpController.Get(), second->mpController.Get());
    // An instance made on demand hangs under the entry's controller like the ones built with the
    // entry, so the entry's contribution scales it as well.
    EXPECT_EQ(second->mpController->GetParent().Get(), entry.mpController.Get());
    EXPECT_EQ(CountNamed("mm.anm"), 2);
    EXPECT_EQ(entry.GetIdleCount(Symbol("MM")), 0);
    while (!entry.mActiveInstances.IsEmpty())
        Frame(lipSync, 0.05f);
    EXPECT_EQ(entry.GetIdleCount(Symbol("MM")), 2);
    // Warm pools: further keys, overlapping or not, make nothing new.
    SetKey(speaker, "Phoneme", Key("MM", 0.1f, 0.1f, 0.1f));
    SetKey(speaker, "Phoneme Override", Key("MM", 0.2f, 0.1f, 0.1f));
    EXPECT_EQ(CountNamed("mm.anm"), 2);
    EXPECT_EQ(entry.mActiveInstances.GetCount(), 2);
}

TEST_F(LipSyncModuleTest, KeysWithoutContentOrWithoutATableOnlyBecomeTheCurrentKey)
{
    struct Row {
        const char* mName;
        const char* mTable;  // null: none
        PhonemeKey mKey;
    };
    const Row rows[] = {
        {"the default key with a constructor-made table", "plain.ptable", PhonemeKey::GetDefault()},
        {"a phoneme whose entry is empty", "mouth.ptable", Key("EE", 0.1f, 0.1f, 0.1f)},
        {"a phoneme the table lacks", "mouth.ptable", Key("ZZ", 0.1f, 0.1f, 0.1f)},
        {"no table", nullptr, Key("MM", 0.1f, 0.1f, 0.1f)},
    };
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        // The speaker's name goes into the names of the cached property sets, so each row uses a
        // fresh one and cannot pick up the table or key of the row before.
        Ptr<Agent> speaker = Speaker("Speaker" + std::to_string(++made), true, row.mTable);
        LipSync& lipSync = *LipSyncOf(speaker);
        // Something else first, so that the key's arrival shows.
        SetKey(speaker, "Phoneme", Key("U", 0.3f, 0.0f, 0.0f));
        SetKey(speaker, "Phoneme", row.mKey);
        EXPECT_TRUE(lipSync.mCurrentKey == row.mKey);
        if (lipSync.mCurrentTable) {
            EXPECT_TRUE(lipSync.mCurrentTable->mActiveInstances.IsEmpty());
        }
        // A key that finds nothing to play must not use up a priority; the counter still stands at
        // its start.
        EXPECT_EQ(lipSync.mNextPriority, 11100);
    }
}

TEST_F(LipSyncModuleTest, TableChangesReuseEntriesAndRetireOnesThatFadedOut)
{
    Ptr<Agent> speaker = Speaker("Speaker", true, "mouth.ptable");
    LipSync& lipSync = *LipSyncOf(speaker);
    LipSync::TableEntry* mouth = lipSync.mCurrentTable.Get();
    PlaybackController* mouthController = mouth->mpController.Get();

    // The same name changes nothing.
    SetKey(speaker, "Phoneme Table", Handle<PhonemeTable>(String("mouth.ptable")));
    EXPECT_EQ(lipSync.mCurrentTable.Get(), mouth);
    EXPECT_EQ(lipSync.mTables.size(), 1u);

    // An empty handle: no table current, while the old entry fades its key out and then goes.
    SetKey(speaker, "Phoneme", Key("MM", 0.05f, 0.0f, 0.05f));
    SetKey(speaker, "Phoneme Table", Handle<PhonemeTable>());
    EXPECT_FALSE(lipSync.mCurrentTable);
    EXPECT_EQ(lipSync.mTables.size(), 1u);
    // With no table current, this key must not land in the old entry, whose count therefore stays
    // at the one key already fading.
    SetKey(speaker, "Phoneme", Key("AA", 0.1f, 0.1f, 0.1f));
    EXPECT_EQ(mouth->mActiveInstances.GetCount(), 1);
    // Elapsed time goes 0.04, 0.08, 0.12. The third step passes 0.1, and that same frame ends the
    // key and drops the entry, so "mouth" and the pointer to its controller must not be followed
    // after it.
    Frame(lipSync, 0.04f);
    EXPECT_EQ(lipSync.mTables.size(), 1u);
    Frame(lipSync, 0.04f);
    Frame(lipSync, 0.04f);
    EXPECT_TRUE(lipSync.mTables.empty());
    HandleObjectInfo* mouthInfo = Handle<PhonemeTable>(String("mouth.ptable")).GetHandleObjectInfo();
    // The retired entry has given back its lock on the table.
    EXPECT_EQ(mouthInfo->GetLockCount(), 0);

    // A table that cannot be loaded leaves none current too.
    SetKey(speaker, "Phoneme Table", Handle<PhonemeTable>(String("other.ptable")));
    LipSync::TableEntry* other = lipSync.mCurrentTable.Get();
    ASSERT_NE(other, nullptr);
    // No frame runs between this change and the next, so the entry of "other.ptable" is neither
    // current nor playing but still in the map; only a frame retires entries.
    SetKey(speaker, "Phoneme Table", Handle<PhonemeTable>(String("nowhere.ptable")));
    EXPECT_FALSE(lipSync.mCurrentTable);

    // Back to a table whose entry still lives: reused as it is, not rebuilt or applied again.
    SetKey(speaker, "Phoneme Table", Handle<PhonemeTable>(String("other.ptable")));
    EXPECT_EQ(lipSync.mCurrentTable.Get(), other);
    SetKey(speaker, "Phoneme", Key("MM", 0.1f, 0.1f, 0.1f));
    SetKey(speaker, "Phoneme Table", Handle<PhonemeTable>(String("mouth.ptable")));
    // The earlier entry for "mouth.ptable" was retired above, so this one is new, while
    // "other.ptable" stays in the map beside it, making two.
    LipSync::TableEntry* rebuilt = lipSync.mCurrentTable.Get();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(lipSync.mTables.size(), 2u);
    const PlaybackController* otherController = other->mpController.Get();
    SetKey(speaker, "Phoneme Table", Handle<PhonemeTable>(String("other.ptable")));
    EXPECT_EQ(lipSync.mCurrentTable.Get(), other);
    EXPECT_EQ(other->mpController.Get(), otherController);
    // A second controller of this name would show that coming back to the table had built its
    // entry again.
    EXPECT_EQ(CountNamed("other.ptable"), 1);
    // The entry made while "mouth.ptable" was current goes once it is neither current nor playing.
    Frame(lipSync, 0.01f);
    EXPECT_EQ(lipSync.mTables.size(), 1u);
    EXPECT_EQ(lipSync.mTables.count(String("other.ptable")), 1u);
    (void)mouthController;
}

TEST_F(LipSyncModuleTest, DisablingZeroesEveryEntryWhileKeysRunOn)
{
    Ptr<Agent> speaker = Speaker("Speaker", true, "mouth.ptable");
    LipSync& lipSync = *LipSyncOf(speaker);
    LipSync::TableEntry* mouth = lipSync.mCurrentTable.Get();
    SetKey(speaker, "Phoneme", Key("MM", 0.1f, 0.3f, 0.1f));
    // The key stays in the first table's entry while the second becomes current, so disabling has
    // to reach an entry that is playing but not current.
    SetKey(speaker, "Phoneme Table", Handle<PhonemeTable>(String("other.ptable")));
    LipSync::TableEntry* other = lipSync.mCurrentTable.Get();
    Frame(lipSync, 0.05f);
    Frame(lipSync, 0.05f);

    SetKey(speaker, "Phoneme Enable", false);
    EXPECT_FALSE(lipSync.mbEnabled);
    for (LipSync::TableEntry* entry : {mouth, other})
        EXPECT_EQ(entry->mpController->mContribution, 0.0f);
    // Still active: 0.1 of its 0.5 has passed.
    LipSync::PhonemeInstance* playing = mouth->mActiveInstances.GetHead();
    ASSERT_NE(playing, nullptr);
    const float before = playing->mElapsed;
    Frame(lipSync, 0.05f);
    EXPECT_FLOAT_EQ(playing->mElapsed, before + 0.05f);
    // Disabling works on the parent only. The instance goes on computing its own contribution, and
    // its effective one is 0 because the parent's 0 scales it.
    EXPECT_GT(playing->mpController->mContribution, 0.0f);
    EXPECT_EQ(playing->mpController->mEffectiveContribution, 0.0f);

    // A new entry made while disabled starts at 0 as well.
    SetKey(speaker, "Phoneme Table", Handle<PhonemeTable>(String("plain.ptable")));
    EXPECT_EQ(lipSync.mCurrentTable->mpController->mContribution, 0.0f);

    // All three entries are still in the map: the first is playing, the third is current, and no
    // frame has run since the second stopped being current.
    SetKey(speaker, "Phoneme Enable", true);
    for (auto& [name, entry] : lipSync.mTables)
        EXPECT_EQ(entry->mpController->mContribution, 1.0f) << name.CStr();
    // No frame ran after enabling, so the parent's new contribution reaches the instance at once,
    // and the key is heard from where it has got to.
    EXPECT_GT(playing->mpController->mEffectiveContribution, 0.0f);
}

TEST_F(LipSyncModuleTest, AChorePhonemePlaysItsAgentsAnimationAndValuesThatCannotMixAreSkipped)
{
    // The chore's animation for the speaker: a float value, and a value of a type without a mixer.
    Animation* inside = CachedAnimation("inside.anm", 1.0f, "lips");
    // It shares the name "lips" with the float value, so the two would meet in one mixer if the
    // module went by name alone.
    auto* unmixable = new SingleValue<AnimOrChore>();
    unmixable->mName = Symbol("lips");
    inside->AddAnimatedValue(unmixable);
    Chore* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
    chore->mName = String("talk.chore");
    // Longer than the animation inside it, so the length of 2 checked below must be the chore's
    // and not that of "inside.anm".
    chore->mLength = 2.0f;
    // The chore's agent is matched to the speaker by name. The second speaker further down has no
    // such agent here and gets no instance.
    chore->AddAgent()->mAgentName = String("Speaker");
    ChoreResource* resource = chore->AddResource();
    resource->mResName = String("inside.anm");
    resource->mResLength = 1.0f;
    resource->mhObject.SetObjectByName(String("inside.anm"), GetMetaClassDescription<Animation>());
    chore->GetAgent(0)->AddResource(0);
    mCache->AddCachedObject<Chore>(String("talk.chore"), chore);
    PhonemeTable* table = CachedTable("chore.ptable");
    table->SetChore(Symbol("MM"), Handle<Chore>(String("talk.chore")));

    // Drops what the setup may have logged, so the counts below cover only the building of the
    // speaker's entry.
    mCapture.Clear();
    Ptr<Agent> speaker = Speaker("Speaker", true, "chore.ptable");
    LipSync& lipSync = *LipSyncOf(speaker);
    LipSync::TableEntry& entry = *lipSync.mCurrentTable;
    ASSERT_EQ(entry.GetIdleCount(Symbol("MM")), 1);
    PlaybackController& mm = *entry.mIdleInstances.at(Symbol("MM")).GetHead()->mpController;
    EXPECT_EQ(mm.mName, Symbol("talk.chore"));
    EXPECT_EQ(mm.mLength, 2.0f);
    EXPECT_NE(mm.GetObject<ChoreInst>(Symbol(), false), nullptr);
    // One value is left of the two named "lips": the float mixer.
    ASSERT_EQ(entry.mAnimation.mValues.GetSize(), 1);
    EXPECT_EQ(entry.mAnimation.mValues[0]->GetValueClassDescription(), GetMetaClassDescription<float>());
    // Skipped quietly.
    EXPECT_EQ(mCapture.Count("AnimOrChore"), 0u);
    EXPECT_EQ(mCapture.Count("inside.anm"), 0u);

    SetKey(speaker, "Phoneme", Key("MM", 0.1f, 0.1f, 0.1f));
    EXPECT_EQ(entry.mActiveInstances.GetCount(), 1);

    // Another speaker of the same table: the chore has no agent of that name, so nothing plays.
    Ptr<Agent> other = Speaker("Listener", true, "chore.ptable");
    LipSync& listener = *LipSyncOf(other);
    EXPECT_EQ(listener.mCurrentTable->GetIdleCount(Symbol("MM")), 0);
    SetKey(other, "Phoneme", Key("MM", 0.1f, 0.1f, 0.1f));
    EXPECT_TRUE(listener.mCurrentTable->mActiveInstances.IsEmpty());
    // The controllers tried for it go at the next purge: only the speaker's instance is left.
    PlaybackController::PurgeUnreferenced();
    int left = 0;
    for (PlaybackController* c = PlaybackController::GetList().GetHead(); c != nullptr;
         c = PlaybackController::List::Next(c))
        left += c->mName == Symbol("talk.chore") ? 1 : 0;
    EXPECT_EQ(left, 1);
}

TEST_F(LipSyncModuleTest, AKeyTextFromAScriptPlaysTheKeyAndABadOneChangesNothing)
{
    // The way "AgentSetProperty" stores a text into a key of another type.
    Ptr<Agent> speaker = Speaker("Speaker", true, "mouth.ptable");
    LipSync& lipSync = *LipSyncOf(speaker);
    PropertySet* props = speaker->GetRuntimeProps();
    ScriptPropertyLinks::SetKeyFromText(props, Symbol("Phoneme"), "MM 0.1 0.2 0.3 2");
    // The text is stored without the fixture's SetKey, so the queue has to be drained by hand
    // before the callback runs.
    PropertySet::ProcessAllModified();
    // The text reads as name, fade-in, hold, fade-out and target, and the target of 2 comes out as
    // 1, the upper limit.
    EXPECT_TRUE(lipSync.mCurrentKey == Key("MM", 0.1f, 0.2f, 0.3f, 1.0f));
    ASSERT_EQ(lipSync.mCurrentTable->mActiveInstances.GetCount(), 1);
    EXPECT_EQ(lipSync.mCurrentTable->mActiveInstances.GetHead()->mPhoneme, Symbol("MM"));

    // A text without a name leaves the key as it was: the same key arrives again.
    ScriptPropertyLinks::SetKeyFromText(props, Symbol("Phoneme Override"), "   ");
    PropertySet::ProcessAllModified();
    PhonemeKey stored;
    ASSERT_TRUE(props->GetKeyValue(Symbol("Phoneme Override"), stored));
    EXPECT_TRUE(stored == PhonemeKey::GetDefault());
    // The override's callback made the default key current in place of "MM", but the default key
    // plays nothing and does not stop the instance already running, so the count below stays at 1.
    EXPECT_TRUE(lipSync.mCurrentKey == PhonemeKey::GetDefault());
    EXPECT_EQ(lipSync.mCurrentTable->mActiveInstances.GetCount(), 1);
}

TEST_F(LipSyncModuleTest, TheModuleEndsWithItsAgentAndLetsGoOfEverything)
{
    HandleObjectInfo* tableInfo = Handle<PhonemeTable>(String("mouth.ptable")).GetHandleObjectInfo();
    // The baseline before any speaker uses the table; the lock count has to come back to exactly
    // this.
    const int locks = tableInfo->GetLockCount();
    Ptr<Agent> speaker = Speaker("Speaker", true, "mouth.ptable");
    SetKey(speaker, "Phoneme", Key("MM", 0.1f, 0.1f, 0.1f));
    ASSERT_EQ(CountNamed("mm.anm"), 1);
    PropertySet* props = speaker->GetRuntimeProps();
    // The reference moves to "doomed" so that the test keeps no second one, and the nodes are
    // detached before Destroy, in the same order as the fixture's own cleanup.
    Ptr<Agent> doomed = speaker;
    speaker = nullptr;
    doomed->DetachAllNodes();
    Agent::Destroy(doomed);
    // Destruction killed and purged every controller of the module, and gave the table back.
    EXPECT_EQ(CountNamed("mouth.ptable"), 0);
    // One of these was playing and the "aa.anm" one was idle, so both lists of the entry must have
    // been emptied, without the test calling a purge itself.
    EXPECT_EQ(CountNamed("mm.anm"), 0);
    EXPECT_EQ(CountNamed("aa.anm"), 0);
    EXPECT_EQ(tableInfo->GetLockCount(), locks);
    (void)props;
}

} // namespace
} // namespace choretest
