// Mixer entries: their two lists ordered by controller priority, the moves their controllers'
// contribution and priority changes make, their removal, their pool, and the mixers' own
// descriptions and maker.

#include "MixerTestUtil.h"

#include "animation/AnimationMixerImpl.h"
#include "foundation/GPoolBase.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"

#include <cmath>
#include <limits>

namespace mixertest {
namespace {

using MixerEntries = controllertest::ControllerTest;
using ControllerList = std::vector<PlaybackController*>;

// Controllers are added in the order 5, 10, 5. The 10 goes to the front, and the later 5 lands
// ahead of the earlier one, because a new entry is placed before those of equal priority rather
// than after them.
TEST_F(MixerEntries, PrioritiesRunHighestFirstAndNewestFirstWithinOne)
{
    Ptr<PlaybackController> first = Playing(5), high = Playing(10), second = Playing(5);
    TestValue<float> value(1.0f);
    AnimationMixer<float> mixer;
    for (PlaybackController* c : {first.Get(), high.Get(), second.Get()})
        mixer.AddValue(c, &value);
    EXPECT_EQ(Feeders(mixer.mActiveValues), (ControllerList{high.Get(), second.Get(), first.Get()}));
    EXPECT_EQ(mixer.mInactiveValues.GetCount(), 0);
    // Each entry sits in its controller's list and holds one count on it.
    EXPECT_EQ(first->mMixerEntries.GetCount(), 1);
    // The mixer's list and the controller's list hold the same entry object, not two records that
    // would have to be kept in step. The first controller's entry is the last of the three active
    // ones, hence index 2.
    EXPECT_EQ(first->mMixerEntries.GetHead(), Entries(mixer.mActiveValues)[2]);
    // One count belongs to the local Ptr and one to the entry.
    EXPECT_EQ(first->mRefCount, 2);
}

// Among equal priorities, the order follows the moment an entry became active, not the moment it
// was added. The waiting entry is the older of the two, yet it goes in front when its controller
// starts.
TEST_F(MixerEntries, AnEntryWaitsUntilItsControllerPlaysThenLeadsItsPriority)
{
    Ptr<PlaybackController> playing = Playing(5);
    Ptr<PlaybackController> waiting = MakeController(10.0f);
    waiting->SetPriority(5);
    TestValue<float> value(1.0f);
    AnimationMixer<float> mixer;
    mixer.AddValue(waiting.Get(), &value);
    mixer.AddValue(playing.Get(), &value);
    EXPECT_EQ(Feeders(mixer.mInactiveValues), (ControllerList{waiting.Get()}));
    EXPECT_EQ(Feeders(mixer.mActiveValues), (ControllerList{playing.Get()}));

    // Play() alone moves the entry between the lists. The mixer is not called again, so the
    // controller must reach its entries through its own list.
    waiting->Play();
    EXPECT_EQ(mixer.mInactiveValues.GetCount(), 0);
    EXPECT_EQ(Feeders(mixer.mActiveValues), (ControllerList{waiting.Get(), playing.Get()}));
}

// The bound is inclusive: 0.00001 is active and 0.0000099 is not. NaN counts as inactive because
// every ordered comparison with it is false, so the check has to ask whether the weight reaches
// the threshold. Asking whether it lies below would let NaN through.
TEST_F(MixerEntries, AnEntryIsActiveFromTheThresholdWeightOn)
{
    struct Row {
        float mEntryContribution;
        bool mbActive;
    };
    const Row rows[] = {
        {0.00001f, true},
        {0.0000099f, false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {1.0f, true},
    };
    // One controller at full contribution serves all the rows, so the entry's own weight alone
    // decides. Each row's mixer is destroyed at the end of its pass and takes its entry with it.
    Ptr<PlaybackController> c = Playing(0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mEntryContribution);
        TestValue<float> value(1.0f);
        AnimationMixer<float> mixer;
        mixer.AddValue(c.Get(), &value, row.mEntryContribution);
        EXPECT_EQ(mixer.mActiveValues.GetCount(), row.mbActive ? 1 : 0);
        EXPECT_EQ(mixer.mInactiveValues.GetCount(), row.mbActive ? 0 : 1);
    }

    // The same threshold through the controller's contribution, both ways.
    TestValue<float> value(1.0f);
    AnimationMixer<float> mixer;
    mixer.AddValue(c.Get(), &value);
    // Here the entry keeps its default weight and the controller's contribution crosses the bound
    // instead. Each call must move the entry at once, and a NaN must not leave it stuck, since the
    // return to 1.0 makes it active again.
    c->SetContribution(0.0000099f);
    EXPECT_EQ(mixer.mActiveValues.GetCount(), 0);
    c->SetContribution(0.00001f);
    EXPECT_EQ(mixer.mActiveValues.GetCount(), 1);
    c->SetContribution(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(mixer.mActiveValues.GetCount(), 0);
    c->SetContribution(1.0f);
    EXPECT_EQ(mixer.mActiveValues.GetCount(), 1);
}

// The same controller feeds both mixers, with an inactive entry in the first and an active one in
// the second. One priority change therefore has to re-sort one list and leave the other alone.
TEST_F(MixerEntries, APriorityChangeMovesOnlyActiveEntriesInEveryMixer)
{
    Ptr<PlaybackController> mover = Playing(1), top = Playing(20), low = Playing(1), idle = Playing(1);
    TestValue<float> value(1.0f);
    AnimationMixer<float> a, b;
    a.AddValue(top.Get(), &value);
    a.AddValue(mover.Get(), &value, 0.0f);  // inactive: its own weight is 0
    a.AddValue(idle.Get(), &value, 0.0f);
    // Added last, but with full weight, so it joins the active list while the two zero-weight
    // entries before it stay in the inactive list in the order they came.
    a.AddValue(low.Get(), &value);
    b.AddValue(top.Get(), &value);
    b.AddValue(low.Get(), &value);
    b.AddValue(mover.Get(), &value);
    EXPECT_EQ(Feeders(b.mActiveValues), (ControllerList{top.Get(), mover.Get(), low.Get()}));

    // Going from 1 to 20 puts the mover in front of the controller that already had 20, just as a
    // newly active entry would be. In the first mixer its entry keeps its place, as inactive
    // entries are not sorted again.
    mover->SetPriority(20);
    EXPECT_EQ(Feeders(b.mActiveValues), (ControllerList{mover.Get(), top.Get(), low.Get()}));
    EXPECT_EQ(Feeders(a.mActiveValues), (ControllerList{top.Get(), low.Get()}));
    EXPECT_EQ(Feeders(a.mInactiveValues), (ControllerList{mover.Get(), idle.Get()}));
}

// The two mixers hold different value types, which shows that a controller moves its entries
// without knowing what they mix.
TEST_F(MixerEntries, StoppingOrCompletingSendsEveryEntryToTheInactiveLists)
{
    Ptr<PlaybackController> c = Playing(3), other = Playing(3);
    TestValue<float> value(1.0f);
    AnimationMixer<float> a;
    AnimationMixer<Quaternion> b;
    TestValue<Quaternion> rotation(Quaternion{});
    a.AddValue(c.Get(), &value);
    a.AddValue(other.Get(), &value);
    b.AddValue(c.Get(), &rotation);

    // Stopping moves the entries but does not remove them, so a later Play() can bring them back
    // without another AddValue. The other controller's entry stays where it is.
    c->Stop();
    EXPECT_EQ(Feeders(a.mInactiveValues), (ControllerList{c.Get()}));
    EXPECT_EQ(Feeders(a.mActiveValues), (ControllerList{other.Get()}));
    EXPECT_EQ(b.mActiveValues.GetCount(), 0);

    // Back at the front of its priority.
    c->Play();
    // Before the stop the other controller led, as the later addition. Stopping and playing again
    // has swapped the two, so a restart is not neutral to the order within a priority.
    EXPECT_EQ(Feeders(a.mActiveValues), (ControllerList{c.Get(), other.Get()}));
    EXPECT_EQ(b.mActiveValues.GetCount(), 1);

    c->Complete();
    EXPECT_EQ(Feeders(a.mInactiveValues), (ControllerList{c.Get()}));
    EXPECT_EQ(b.mInactiveValues.GetCount(), 1);
}

// A mixer gives up its entries, active or not, when it is destroyed. It must also unlink them from
// the controller, which lives on and would otherwise walk freed entries at its next change.
TEST_F(MixerEntries, ADestroyedMixerReleasesOneCountPerEntryAndStopsNothing)
{
    Ptr<PlaybackController> c = Playing(0);
    TestValue<float> value(1.0f);
    {
        AnimationMixer<float> mixer;
        mixer.AddValue(c.Get(), &value);
        mixer.AddValue(c.Get(), &value, 0.0f);
        // One count for the local Ptr and one for each of the two entries. The same controller and
        // value may be added twice, and the second addition makes an entry of its own.
        EXPECT_EQ(c->mRefCount, 3);
        EXPECT_EQ(c->mMixerEntries.GetCount(), 2);
    }
    EXPECT_EQ(c->mRefCount, 1);
    EXPECT_EQ(c->mMixerEntries.GetCount(), 0);
    // Losing its last entry does not stop a controller: it is still active and its play request
    // still stands.
    EXPECT_TRUE(c->IsActive());
    EXPECT_TRUE(c->HasAny(PlaybackController::ePlayRequested));
}

// The target holds two entries of the completing controller, one active and one inactive, with
// another controller's entry between their additions. A removal must search both lists and skip
// what belongs to others.
TEST_F(MixerEntries, OneRemovalAtCompletionTakesEveryEntryOfTheController)
{
    Ptr<PlaybackController> c = Playing(0), other = Playing(0);
    TestValue<float> first(1.0f), second(2.0f);
    AnimationMixer<float> target, elsewhere;
    target.AddValue(c.Get(), &first);
    target.AddValue(other.Get(), &first);
    target.AddValue(c.Get(), &second, 0.0f);
    elsewhere.AddValue(c.Get(), &second);
    // Taken before completion, so the later check measures just what the removals give back: two
    // entries in the target and one elsewhere, three counts in all.
    const int32_t counted = c->mRefCount;

    // What owners do: one removal per mixer when the controller completes.
    controllertest::Log log;
    // The removals run inside Complete(), while the controller is still working through its
    // completion. Entries may therefore vanish during the callbacks, and Complete() must not rely
    // on an entry it looked at before them.
    controllertest::Hook(c->mCompletedCallbacks, log, "completed")->mAction = [&](PlaybackController* done) {
        target.RemoveValue(done);
        elsewhere.RemoveValue(done);
    };
    c->Complete();
    EXPECT_EQ(log, controllertest::Log{"completed"});
    EXPECT_EQ(Feeders(target.mActiveValues), (ControllerList{other.Get()}));
    EXPECT_EQ(target.mInactiveValues.GetCount(), 0);
    EXPECT_EQ(elsewhere.mActiveValues.GetCount() + elsewhere.mInactiveValues.GetCount(), 0);
    EXPECT_EQ(c->mMixerEntries.GetCount(), 0);
    EXPECT_EQ(c->mRefCount, counted - 3);

    // A controller that feeds nothing here changes nothing.
    target.RemoveValue(c.Get());
    target.RemoveValue(nullptr);
    EXPECT_EQ(target.mActiveValues.GetCount(), 1);
}

// The type check comes before an entry is made, so a refusal leaves no entry in either list and no
// count on the controller. The caller learns of it from the warning alone, and the mixer still
// computes as an empty one.
TEST_F(MixerEntries, AValueOfAnotherTypeIsRefused)
{
    Ptr<PlaybackController> c = Playing(0);
    TestValue<String> text(String("seven"));
    AnimationMixer<float> mixer;
    mixer.AddValue(c.Get(), &text);
    EXPECT_EQ(mixer.mActiveValues.GetCount() + mixer.mInactiveValues.GetCount(), 0);
    EXPECT_EQ(c->mRefCount, 1);
    EXPECT_EQ(mCapture.Count("Warning: a value of type String cannot join a mixer of float"), 1u);
    EXPECT_EQ(mixer.ComputeValue(0.0f, 1.0f).mContribution, 0.0f);
}

TEST_F(MixerEntries, ThePoolReservesOnePageFirstAndGrowsByPagesOf4096)
{
    GPoolBase& pool = AnimationMixerValueInfo::GetPool();
    const uint32_t size = sizeof(AnimationMixerValueInfo);
    EXPECT_EQ(pool.GetFirstSize(), 20480);
    EXPECT_EQ(pool.GetSecondSize(), 4096);
    // Every other test gave its entries back; the process may have grown the pool before.
    ASSERT_EQ(pool.GetUsedBytes(), 0u);
    const int pages = pool.GetNumChunks();
    const uint32_t allocated = pool.GetAllocatedBytes();
    ASSERT_GE(pages, 1);
    // The first page holds 20480 entries and each further page 4096. With two pages, for instance,
    // that is 24576 entries' worth of bytes.
    EXPECT_EQ(allocated, 20480 * size + uint32_t(pages - 1) * 4096 * size);

    // A controller that does not play: its entries wait at the tail, without a search.
    Ptr<PlaybackController> c = MakeController(1.0f);
    TestValue<float> value(1.0f);
    {
        AnimationMixer<float> mixer;
        mixer.AddValue(c.Get(), &value);
        EXPECT_EQ(pool.GetUsedBytes(), size);
        // With a single page the capacity is 20480. The loop starts at 1 because one entry is
        // already in, and it fills the page exactly without growing the pool. Entry 20481 then
        // brings the second page.
        const uint32_t capacity = allocated / size;
        for (uint32_t i = 1; i < capacity; ++i)
            mixer.AddValue(c.Get(), &value);
        EXPECT_EQ(pool.GetNumChunks(), pages);
        mixer.AddValue(c.Get(), &value);
        EXPECT_EQ(pool.GetNumChunks(), pages + 1);
        EXPECT_EQ(pool.GetAllocatedBytes(), allocated + 4096 * size);
        EXPECT_EQ(pool.GetUsedBytes(), (capacity + 1) * size);
        // Capacity plus one entries each hold a count, and the local Ptr holds one more.
        EXPECT_EQ(c->mRefCount, int32_t(capacity) + 2);
    }
    // Destroying the mixer returns the entries to the pool, so the used bytes drop to zero.
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
    EXPECT_EQ(c->mRefCount, 1);
}

// ---- Descriptions and operation 7 ----

struct MixerType {
    const char* mName;
    MetaClassDescription* (*mpMixer)();
    MetaClassDescription* (*mpValue)();
    // Where this is false, the test skips the operation and checks the direct maker alone.
    bool mbOperation7;  // ScriptEnum's comes with the scripting layer
};

// Gives the table a plain function of the right signature for each type.
template <class T>
MetaClassDescription* MixerDescription()
{
    return GetMetaClassDescription<T>();
}

// The names must match the registered text exactly, because the lookup goes by their hash. An
// int32_t is registered as "int", and the 0 after the comma is the mixer's second template
// argument.
const MixerType kMixerTypes[] = {
    {"AnimationMixer<bool,0>", &MixerDescription<AnimationMixer<bool>>, &MixerDescription<bool>, true},
    {"AnimationMixer<int,0>", &MixerDescription<AnimationMixer<int32_t>>, &MixerDescription<int32_t>, true},
    {"AnimationMixer<float,0>", &MixerDescription<AnimationMixer<float>>, &MixerDescription<float>, true},
    {"AnimationMixer<Vector3,0>", &MixerDescription<AnimationMixer<Vector3>>, &MixerDescription<Vector3>, true},
    {"AnimationMixer<Quaternion,0>", &MixerDescription<AnimationMixer<Quaternion>>, &MixerDescription<Quaternion>, true},
    {"AnimationMixer<Color,0>", &MixerDescription<AnimationMixer<Color>>, &MixerDescription<Color>, true},
    {"AnimationMixer<String,0>", &MixerDescription<AnimationMixer<String>>, &MixerDescription<String>, true},
    {"AnimationMixer<ScriptEnum,0>", &MixerDescription<AnimationMixer<ScriptEnum>>, &MixerDescription<ScriptEnum>, false},
    {"AnimationMixer<PhonemeKey,0>", &MixerDescription<AnimationMixer<PhonemeKey>>, &MixerDescription<PhonemeKey>, true},
    {"AnimationMixer<AnimOrChore,0>", &MixerDescription<AnimationMixer<AnimOrChore>>, &MixerDescription<AnimOrChore>, false},
};

TEST(MixerDescriptions, EachInstanceIsRegisteredUnderItsNameWithOneBaseMember)
{
    Meta::InitializeTypes();
    std::vector<const char*> names;
    for (const MixerType& row : kMixerTypes)
        names.push_back(row.mName);
    // Kept out of the table because a value type is paired there with the mixer the maker returns
    // for it, and for Vector3 that is the variant with 0.
    names.push_back("AnimationMixer<Vector3,1>");
    for (const char* name : names) {
        SCOPED_TRACE(name);
        MetaClassDescription* d = MetaClassDescription::FindByHash(Symbol(name));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetTypeName(), name);
        ASSERT_NE(d->mpFirstMember, nullptr);
        EXPECT_STREQ(d->mpFirstMember->mpName, "Baseclass_AnimationValueInterfaceBase");
        // The base is the one member described. The entry lists, the current value and the
        // contribution stay out of the description.
        EXPECT_EQ(d->mpFirstMember->mpNextMember, nullptr);
        EXPECT_EQ(d->GetOperationSpecialization(eMetaOp_Serialize), nullptr);
    }
}

// Two ways lead to a new mixer: the direct maker, which covers every row, and the operation
// performed on the value type's description. Both hand ownership to the caller, who deletes the
// result.
TEST(MixerDescriptions, OperationSevenMakesAnEmptyMixerOfTheValueType)
{
    for (const MixerType& row : kMixerTypes) {
        SCOPED_TRACE(row.mName);
        AnimationMixerBase* mixer = MakeAnimationMixer(row.mpValue());
        if (row.mbOperation7) {
            AnimationMixerBase* made = nullptr;
            EXPECT_EQ(Meta::PerformOperation(nullptr, row.mpValue(), nullptr, eMetaOp_CreateAnimMixer, &made),
                      eMetaOp_Succeed);
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->GetMetaClassDescription(), row.mpMixer());
            delete made;
        }
        ASSERT_NE(mixer, nullptr);
        EXPECT_EQ(mixer->GetMetaClassDescription(), row.mpMixer());
        EXPECT_EQ(mixer->GetValueClassDescription(), row.mpValue());
        EXPECT_EQ(mixer->mActiveValues.GetCount() + mixer->mInactiveValues.GetCount(), 0);
        EXPECT_EQ(mixer->GetCurrentContribution(1.0f), 0.0f);
        delete mixer;
    }
    // A type without a mixer and a null description both give null, so callers have to test the
    // result.
    EXPECT_EQ(MakeAnimationMixer(GetMetaClassDescription<double>()), nullptr);
    EXPECT_EQ(MakeAnimationMixer(nullptr), nullptr);
    // Through the type operations' maker, a type without a mixer leaves no stale pointer behind
    // for the caller to free.
    AnimationMixerBase* stale = reinterpret_cast<AnimationMixerBase*>(uintptr_t(1));
    EXPECT_FALSE(Meta::MakeAnimMixer(GetMetaClassDescription<double>(), &stale));
    EXPECT_EQ(stale, nullptr);
    // Float does have a mixer, so it is the null output pointer alone that makes this call fail.
    EXPECT_FALSE(Meta::MakeAnimMixer(GetMetaClassDescription<float>(), nullptr));
}

// A copy carries the name, flags, value and contribution of the last mix. Entries are not copied:
// each is linked into its controller's list and holds a count there, so it belongs to one mixer.
TEST_F(MixerEntries, ACopyThroughTheDescriptionTakesTheResultButNoEntries)
{
    Ptr<PlaybackController> c = Playing(0);
    TestValue<String> value(String("a name longer than fifteen"));
    AnimationMixer<String> original;
    original.mName = Symbol("mood");
    original.mFlags = 0x2020;
    original.AddValue(c.Get(), &value, 0.4f);
    // Without this mix there would be no result to copy, and the contribution of 0.4 checked below
    // would still be 0.
    original.ComputeValue(0.0f, 1.0f);

    MetaClassDescription* d = GetMetaClassDescription<AnimationMixer<String>>();
    alignas(AnimationMixer<String>) unsigned char bytes[sizeof(AnimationMixer<String>)];
    // Constructs into raw, suitably aligned stack storage. The copy must therefore end with
    // Destroy(), which runs the destructor without freeing memory, while the object from New()
    // below ends with Delete().
    ASSERT_TRUE(d->CopyConstruct(bytes, &original));
    auto* copy = reinterpret_cast<AnimationMixer<String>*>(bytes);
    EXPECT_EQ(copy->mName, Symbol("mood"));
    EXPECT_EQ(copy->mFlags, 0x2020);
    EXPECT_FLOAT_EQ(copy->GetCurrentContribution(1.0f), 0.4f);
    EXPECT_EQ(copy->mCurrentValue, "a name longer than fifteen");
    EXPECT_EQ(copy->mActiveValues.GetCount() + copy->mInactiveValues.GetCount(), 0);
    // The local Ptr and the original's entry. A third count would mean that the copy had taken the
    // entry along.
    EXPECT_EQ(c->mRefCount, 2);
    d->Destroy(copy);
    EXPECT_EQ(original.mActiveValues.GetCount(), 1);

    void* made = d->New();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<AnimationMixer<String>*>(made)->mCurrentValue, "");
    d->Delete(made);
}

} // namespace
} // namespace mixertest
