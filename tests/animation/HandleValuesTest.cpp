// Handles as animated values: the handle mixer's choice by priority level, the mixers of every
// handle type, and handle tracks stored, read and sampled.

#include "AnimationFixtures.h"
#include "MixerTestUtil.h"

#include "animation/AnimationMixerImpl.h"
#include "animation/AnimationManager.h"
#include "animation/HandleValues.h"
#include "chore/ChoreHandleValues.h"
#include "chore/PhonemeTable.h"
#include "render/RenderHandleValues.h"
#include "sound/SoundHandleValues.h"
#include "animation/ZarnVertexSampleValues.h"
#include "render/mesh/D3DMesh.h"
#include "render/textures/ZarnTexture.h"
#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "sound/SoundMeta.h"

#include <map>
#include <memory>
#include <vector>

namespace mixertest {
namespace {

using SoundHandle = Handle<SoundData>;

// A cache to hold the named entries; nothing is ever loaded.
class HandleMixing : public controllertest::ControllerTest {
protected:
    // A null name gives an empty handle, which is how the case table spells a term without a
    // resource.
    SoundHandle Named(const char* name) { return name != nullptr ? SoundHandle(String(name)) : SoundHandle(); }

    streamtest::ScratchFolder mFolder;
    ObjCacheMgr mCache;
};

// One value to mix. mbEvaluated says whether the mixer is expected to compute it at all: exactly
// one call when true, none when false.
struct HandleTerm {
    int32_t mPriority;
    const char* mName;  // null: an empty handle
    float mWeight;
    bool mbDisabled;
    bool mbEvaluated;
};

struct HandleCase {
    const char* mWhat;
    std::vector<HandleTerm> mTerms;  // in list order, highest priority first
    const char* mExpected;           // the mixer starts at "before.wav"
    float mWeight;
};

// Entries of one priority are listed newest first, so each case adds its terms in reverse.
const HandleCase kHandleCases[] = {
    {"one entry at full weight", {{0, "a.wav", 1.0f, false, true}}, "a.wav", 1.0f},
    {"the higher level wins, the largest level weight counts",
     {{5, "a.wav", 0.4f, false, true}, {0, "b.wav", 1.0f, false, true}},
     "a.wav",
     1.0f},
    {"a full level hides the levels beneath it",
     {{5, "a.wav", 1.0f, false, true}, {0, "b.wav", 1.0f, false, false}, {0, "c.wav", 1.0f, false, false}},
     "a.wav",
     1.0f},
    {"the last of a level wins whatever the weights",
     {{0, "a.wav", 0.9f, false, true}, {0, "b.wav", 0.3f, false, true}},
     "b.wav",
     0.9f},
    {"below the floor nothing contributes", {{0, "a.wav", 0.000005f, false, true}}, "before.wav", 0.0f},
    {"a disabled value is never evaluated", {{0, "a.wav", 1.0f, true, false}}, "before.wav", 0.0f},
    {"a disabled value does not end its level",
     {{3, "a.wav", 0.5f, false, true}, {3, "b.wav", 1.0f, true, false}, {3, "c.wav", 0.25f, false, true}},
     "c.wav",
     0.5f},
    {"a weak higher level still wins over a full one",
     {{10, "a.wav", 0.1f, false, true}, {0, "b.wav", 1.0f, false, true}},
     "a.wav",
     1.0f},
    {"an empty handle is a candidate like any other",
     {{4, nullptr, 0.5f, false, true}, {2, "b.wav", 1.0f, false, true}},
     nullptr,
     1.0f},
    {"a level without candidates is dropped",
     {{9, "a.wav", 0.000001f, false, true}, {1, "b.wav", 0.5f, false, true}},
     "b.wav",
     0.5f},
    {"no entries keep the value", {}, "before.wav", 0.0f},
};

// Each priority level offers one handle, that of its last entry in list order which is neither
// disabled nor of negligible weight, together with the level's largest weight. The highest level
// with an offer gives the handle, and the largest weight among the levels gives the contribution.
// In one level, a.wav at 0.9 followed by b.wav at 0.3 gives b.wav at 0.9. A level of full weight
// ends the walk, so what lies beneath it is not computed.
TEST_F(HandleMixing, PicksOneHandlePerLevelAndTheHighestLevelThatContributes)
{
    for (const HandleCase& c : kHandleCases) {
        // Sized at the start and filled by index, because the terms are added backwards yet
        // checked in table order.
        std::vector<std::unique_ptr<TestValue<SoundHandle>>> values(c.mTerms.size());
        std::vector<Ptr<PlaybackController>> controllers;
        AnimationMixer<SoundHandle, 0> mixer;
        mixer.mCurrentValue = Named("before.wav");
        // i is unsigned, so it is tested before it is lowered; a case without terms skips the
        // loop.
        for (size_t i = c.mTerms.size(); i-- > 0;) {
            const HandleTerm& t = c.mTerms[i];
            // The weight is the value's own, so that every entry is active and reaches the compute.
            values[i] = std::make_unique<TestValue<SoundHandle>>(Named(t.mName), t.mWeight);
            if (t.mbDisabled)
                values[i]->mFlags |= AnimationValueInterfaceBase::eValueDisabled;
            // Each term gets a controller of its own, even within one priority, and the vector
            // holds it until its entry is removed below.
            controllers.push_back(Playing(t.mPriority));
            mixer.AddValue(controllers.back().Get(), values[i].get(), 1.0f);
        }
        const ComputedValue result = mixer.ComputeValue(0.0f, 1.0f);
        // The result points at the mixer's own current value even when nothing contributed; a
        // contribution of 0 is what tells the caller then.
        EXPECT_EQ(result.mpValue, &mixer.mCurrentValue) << c.mWhat;
        EXPECT_FLOAT_EQ(result.mContribution, c.mWeight) << c.mWhat;
        if (c.mExpected != nullptr)
            EXPECT_EQ(mixer.mCurrentValue.GetObjectName(), c.mExpected) << c.mWhat;
        else
            EXPECT_TRUE(mixer.mCurrentValue.IsEmpty()) << c.mWhat;
        // Counting the computes shows that a hidden or disabled value was skipped and not merely
        // outvoted.
        for (size_t i = 0; i < c.mTerms.size(); ++i)
            EXPECT_EQ(values[i]->mComputes, c.mTerms[i].mbEvaluated ? 1 : 0) << c.mWhat << ", term " << i;
        for (const Ptr<PlaybackController>& controller : controllers)
            mixer.RemoveValue(controller.Get());
    }
}

TEST_F(HandleMixing, TheCurrentHandleHoldsItsEntryBetweenComputes)
{
    SoundHandle a = Named("held.wav");
    HandleObjectInfo* entry = a.GetHandleObjectInfo();
    // Adding 0 reads the count without changing it. It is taken while a already holds the entry,
    // so the figures below count what the test's value and the mixer add.
    const int references = entry->ModifyRefCount(0);
    Ptr<PlaybackController> c = Playing(0);
    auto value = std::make_unique<TestValue<SoundHandle>>(a);
    {
        AnimationMixer<SoundHandle, 0> mixer;
        mixer.AddValue(c.Get(), value.get(), 1.0f);
        mixer.ComputeValue(0.0f, 1.0f);
        // The value's copy and the mixer's own; the compute's working copies are gone.
        EXPECT_EQ(entry->ModifyRefCount(0), references + 2);
        // With a weight of 0 the value no longer contributes; the mixer reports 0 yet keeps the
        // last handle.
        value->mCurrentContribution = 0.0f;
        EXPECT_EQ(mixer.ComputeValue(0.0f, 1.0f).mContribution, 0.0f);
        EXPECT_EQ(mixer.mCurrentValue.GetHandleObjectInfo(), entry);
        mixer.RemoveValue(c.Get());
    }
    // The mixer's reference went with the mixer at the end of the scope; the one left over is the
    // value's copy.
    EXPECT_EQ(entry->ModifyRefCount(0), references + 1);
}

TEST_F(HandleMixing, ManyEntriesMixFromTheHeapWhenTheScratchIsTaken)
{
    // The first round leaves the scratch buffer free, the second takes its lock beforehand, so the
    // compute has to find its working memory elsewhere. Both must give the same answer.
    for (bool locked : {false, true}) {
        if (locked) {
            ASSERT_NE(TempBufferLock(), nullptr);
        }
        constexpr int kPerLevel = 300;
        std::vector<std::unique_ptr<TestValue<SoundHandle>>> values;
        std::vector<Ptr<PlaybackController>> controllers = {Playing(0), Playing(1), Playing(2)};
        AnimationMixer<SoundHandle, 0> mixer;
        // The top level contributes nothing; the middle one's first entry is last in list order.
        for (int level = 0; level < 3; ++level) {
            for (int i = 0; i < kPerLevel; ++i) {
                // Newer entries stand first in the list, so the first one added to level 1 is the
                // last there and decides for that level. Level 2 is higher but has weight 0
                // throughout and offers nothing, so chosen.wav wins with 0.5.
                const String name = level == 1 && i == 0 ? String("chosen.wav") : String("other.wav");
                // Each value sits in its own allocation, so the pointers handed to the mixer stay
                // good when the vector grows.
                values.push_back(std::make_unique<TestValue<SoundHandle>>(SoundHandle(name), level == 2 ? 0.0f : 0.5f));
                mixer.AddValue(controllers[size_t(level)].Get(), values.back().get(), 1.0f);
            }
        }
        // The compute must give back whatever scratch it took; a mark that moved would mean space
        // lost with each compute.
        const uint32_t mark = TempBufferGetMark();
        const ComputedValue result = mixer.ComputeValue(0.0f, 1.0f);
        EXPECT_EQ(mixer.mCurrentValue.GetObjectName(), "chosen.wav") << locked;
        EXPECT_FLOAT_EQ(result.mContribution, 0.5f) << locked;
        EXPECT_EQ(TempBufferGetMark(), mark);
        for (const Ptr<PlaybackController>& controller : controllers)
            mixer.RemoveValue(controller.Get());
        if (locked)
            TempBufferUnlock();
    }
}

// ---- the mixers of every handle type ----

template <class T>
MetaClassDescription* HandleDescription()
{
    return GetMetaClassDescription<T>();
}

// Every resource type with a handle description, each registered by its own room.
const char* const kHandleTypes[] = {
    "Handle<ActorAgentMapper>", "Handle<AnimOrChore>",      "Handle<Animation>",      "Handle<AudioData>",
    "Handle<Chore>",            "Handle<D3DMesh>",          "Handle<DialogResource>", "Handle<Dlg>",
    "Handle<Font>",             "Handle<InputMapper>",      "Handle<LanguageDatabase>", "Handle<LanguageRes>",
    "Handle<LanguageResource>", "Handle<PhonemeTable>",     "Handle<PropertySet>",    "Handle<Rule>",
    "Handle<Rules>",            "Handle<SaveGame>",         "Handle<Scene>",          "Handle<Skeleton>",
    "Handle<SoundData>",        "Handle<StyleGuide>",       "Handle<StyleGuideRef>",  "Handle<VoiceData>",
    "Handle<WalkBoxes>",        "Handle<ZarnTexture>",
};

TEST(HandleMixerDescriptions, OperationSevenOfEveryHandleTypeMakesItsOwnMixer)
{
    // Has to come first: the types below are looked up by the hash of their names, which finds
    // them once they are registered.
    Meta::InitializeTypes();
    for (const char* name : kHandleTypes) {
        MetaClassDescription* d = MetaClassDescription::FindByHash(Symbol(name));
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->mFlags & ~uint32_t(MetaFlag_Initialized), 0x20004u) << name;
        // The operation hands the mixer back through its last argument, and the caller owns it
        // from then on, hence the delete at the end of the loop.
        MetaOperation create = d->GetOperationSpecialization(eMetaOp_CreateAnimMixer);
        ASSERT_NE(create, nullptr) << name;
        AnimationMixerBase* mixer = reinterpret_cast<AnimationMixerBase*>(1);
        // The description passed along does not choose the mixer: the handle type does.
        EXPECT_EQ(create(nullptr, GetMetaClassDescription<float>(), nullptr, &mixer), eMetaOp_Succeed) << name;
        ASSERT_NE(mixer, nullptr) << name;
        MetaClassDescription* mixerType = mixer->GetMetaClassDescription();
        // The mixer is a described type too. Its name is built round the handle type's, and the
        // type must be found again by that name.
        EXPECT_EQ(mixerType->GetTypeName(), std::string("AnimationMixer<") + name + ",0>");
        EXPECT_EQ(mixer->GetValueClassDescription(), d) << name;
        EXPECT_EQ(MetaClassDescription::FindByHash(mixerType->GetNameSymbol()), mixerType) << name;
        ASSERT_NE(mixerType->mpFirstMember, nullptr);
        EXPECT_STREQ(mixerType->mpFirstMember->mpName, "Baseclass_AnimationValueInterfaceBase");
        EXPECT_EQ(mixerType->mpFirstMember->mFlags, uint32_t(MemberFlag_BaseClass));
        EXPECT_EQ(mixerType->mpFirstMember->mpNextMember, nullptr);
        EXPECT_EQ(mixerType->mMetaOperationsList, nullptr) << name;
        EXPECT_EQ(mixerType->mFlags & ~uint32_t(MetaFlag_Initialized), 0u) << name;
        EXPECT_EQ(mixer->GetCurrentContribution(1.0f), 0.0f);
        // Made and destroyed through the mixer's own description as well.
        void* made = mixerType->New();
        ASSERT_NE(made, nullptr);
        // The cast from void* to the base is right only if the base lies at the very start of the
        // mixer, the address New gives back.
        EXPECT_EQ(static_cast<AnimationValueInterfaceBase*>(made)->GetMetaClassDescription(), mixerType);
        mixerType->Delete(made);
        delete mixer;
    }
    // A locking handle is not a value that is animated.
    EXPECT_EQ(MakeAnimationMixer(GetMetaClassDescription<HandleLock<PropertySet>>()), nullptr);
    // A handle type whose room registered no mixer says so instead of handing out nothing.
    MetaClassDescription* unmixed = GetMetaClassDescription<Handle<AnimationManager>>();
    // Starts as a non-null marker, so the null expected afterwards proves that the failing
    // operation wrote its answer and did not leave the variable alone.
    AnimationMixerBase* none = reinterpret_cast<AnimationMixerBase*>(1);
    EXPECT_EQ(unmixed->GetOperationSpecialization(eMetaOp_CreateAnimMixer)(nullptr, unmixed, nullptr, &none),
              eMetaOp_Fail);
    EXPECT_EQ(none, nullptr);
    const AnimationMixer<Handle<PropertySet>, 0> fresh;
    EXPECT_TRUE(fresh.mCurrentValue.IsEmpty());
}

// Where a compressed track keeps its values, for every value type: read twice, once into a copy
// that owned all its arrays, so the evaluator's bits never survive a read.
template <class T>
void ExpectStorage(bool owned)
{
    streamtest::ScratchFolder folder;
    ObjCacheMgr cache;
    T values[2] = {T(), T()};
    float times[2] = {0.0f, 1.0f};
    // Two bits for each key, the first key lowest: 0x5 is code 1 for both keys.
    uint8_t modes = 0x5;
    MetaStream out;
    ASSERT_TRUE(out.Open(String("c:\\save\\storage.bin"), MetaStream::eMode_Write));
    ASSERT_TRUE(animtest::WriteCompressedKeys(out, values, times, &modes, 2));
    ASSERT_TRUE(out.Close());
    const animtest::Bytes file = animtest::PlainCopy("c:\\save\\storage.bin");
    const char* name = GetMetaClassDescription<T>()->mpTypeInfoName;
    // Declared before keys and so destroyed after it, because the keys point into this buffer for
    // the arrays they do not own.
    std::vector<uint8_t> scratch(512);
    CompressedKeys<T> keys;
    for (int pass = 0; pass < 2; ++pass) {
        MetaStream in;
        ASSERT_TRUE(streamtest::OpenBytes(in, file));
        LinearAllocator context;
        context.mpStream = &in;
        context.mpBase = scratch.data();
        context.mCapacity = int32_t(scratch.size());
        ASSERT_TRUE(keys.Serialize(context, 0)) << name;
        EXPECT_EQ(keys.mKeyCount, 2) << name;
        // Bit 0x1 stands for the values array. It is set for types whose values need an array of
        // their own; the other arrays are not owned after a read in either case.
        EXPECT_EQ(keys.mOwnedArrays, owned ? 0x1 : 0x0) << name;
        // Plain values come first in the load buffer, so their array begins exactly at its base;
        // owned values must lie elsewhere.
        EXPECT_EQ(static_cast<void*>(keys.mValues) == static_cast<void*>(scratch.data()), !owned) << name;
        EXPECT_EQ(keys.mTimes[1], 1.0f) << name;
        if (pass == 0) {
            CompressedKeys<T> copy(keys);
            EXPECT_EQ(copy.mOwnedArrays, 0x7) << name;
            // The object is ended and built again in place from the copy, so the second pass reads
            // into keys that own all three arrays. The destructor has to run first, or what the
            // first pass allocated would be lost, and a new object must follow, since keys is
            // destroyed once more when the function ends.
            keys.~CompressedKeys<T>();
            ::new (static_cast<void*>(&keys)) CompressedKeys<T>(copy);
        }
    }
}

TEST(CompressedStorage, PlainValuesLiveInTheLoadBufferAndTheOthersInAnOwnedArray)
{
    Meta::InitializeTypes();
    ExpectStorage<bool>(false);
    ExpectStorage<int32_t>(false);
    ExpectStorage<float>(false);
    ExpectStorage<Color>(false);
    ExpectStorage<Vector3>(false);
    ExpectStorage<Quaternion>(false);
    // Unlike the six types above, the types from here on are read into an array the track owns. A
    // value type added to this list has to go in with the flag of its group.
    ExpectStorage<String>(true);
    ExpectStorage<ScriptEnum>(true);
    ExpectStorage<PhonemeKey>(true);
    ExpectStorage<AnimOrChore>(true);
    ExpectStorage<Handle<SoundData>>(true);
    ExpectStorage<Handle<ZarnTexture>>(true);
    ExpectStorage<Handle<D3DMesh>>(true);
    ExpectStorage<Handle<PhonemeTable>>(true);
    ExpectStorage<ZarnPositionSample>(true);
    ExpectStorage<ZarnNormalSample>(true);
}

// ---- handle tracks ----

class HandleTracks : public ::testing::Test {
protected:
    streamtest::ScratchFolder mFolder;
    ObjCacheMgr mCache;
};

TEST_F(HandleTracks, KeyframedTracksRoundTripAndAnEmptyHandleSampleStaysEmpty)
{
    KeyframedValue<float> numbers;
    const float times[3] = {0.0f, 0.5f, 2.0f};
    for (int i = 0; i < 3; ++i) {
        KeyframedValue<float>::Sample s;
        s.mTime = times[i];
        s.mValue = float(i * 10);
        s.mTangentMode = eTangentKnot;
        numbers.mSamples.AppendElement(s);
    }
    ASSERT_TRUE(animtest::WriteValue("c:\\save\\numbers.bin", numbers));
    KeyframedValue<float> numbersBack;
    ASSERT_TRUE(animtest::ReadValue(animtest::PlainCopy("c:\\save\\numbers.bin"), numbersBack));
    ASSERT_EQ(numbersBack.GetNumSamples(), 3);
    EXPECT_EQ(numbersBack.mSamples[2].mValue, 20.0f);
    // The test does not set this field when it builds the samples. After the read it holds one
    // over the gap to the next sample, 1 / (0.5 - 0) = 2; the last sample has no next one and gets
    // 1.
    EXPECT_EQ(numbersBack.mSamples[0].mRecipTimeToNextSample, 2.0f);
    EXPECT_EQ(numbersBack.mSamples[2].mRecipTimeToNextSample, 1.0f);

    KeyframedValue<Handle<SoundData>> sounds;
    sounds.mMinVal = SoundHandle(String("Low.wav"));
    const char* names[3] = {"door.wav", nullptr, "Bell.wav"};
    for (int i = 0; i < 3; ++i) {
        KeyframedValue<Handle<SoundData>>::Sample s;
        s.mTime = times[i];
        if (names[i] != nullptr)
            s.mValue = SoundHandle(String(names[i]));
        s.mTangentMode = eTangentStepped;
        sounds.mSamples.AppendElement(s);
    }
    ASSERT_TRUE(animtest::WriteValue("c:\\save\\sounds.bin", sounds));
    KeyframedValue<Handle<SoundData>> back;
    ASSERT_TRUE(animtest::ReadValue(animtest::PlainCopy("c:\\save\\sounds.bin"), back));
    // Names come back in lower case, Low.wav as low.wav. The maximum was left unset and stays
    // empty.
    EXPECT_EQ(back.mMinVal.GetObjectName(), "low.wav");
    EXPECT_TRUE(back.mMaxVal.IsEmpty());
    ASSERT_EQ(back.GetNumSamples(), 3);
    // Reading by name arrives at the same cache entry the written handle uses, so both handles
    // refer to one resource.
    EXPECT_EQ(back.mSamples[0].mValue.GetHandleObjectInfo(), sounds.mSamples[0].mValue.GetHandleObjectInfo());
    EXPECT_TRUE(back.mSamples[1].mValue.IsEmpty());
    EXPECT_EQ(back.mSamples[2].mValue.GetObjectName(), "bell.wav");
    EXPECT_FALSE(back.mSamples[2].mValue.IsLoaded());
    EXPECT_EQ(back.mSamples[1].mTangentMode, eTangentStepped);
    // Stepped keys hold their own handle.
    EXPECT_EQ(static_cast<SoundHandle*>(back.ComputeValue(0.7f, 1.0f).mpValue)->GetObjectName(), "");
    // The time 0.7 lies between the samples at 0.5 and 2, so the middle one holds with its empty
    // handle; 0.2 lies before 0.5, so the first one still holds.
    EXPECT_EQ(static_cast<SoundHandle*>(back.ComputeValue(0.2f, 1.0f).mpValue)->GetObjectName(), "door.wav");
}

// A three-key handle track as our writer stores it.
animtest::Bytes ThreeSoundKeys(uint8_t modes)
{
    SoundHandle values[3] = {SoundHandle(String("k0.wav")), SoundHandle(String("k1.wav")), SoundHandle(String("k2.wav"))};
    float times[3] = {0.0f, 1.0f, 2.0f};
    MetaStream out;
    EXPECT_TRUE(out.Open(String("c:\\save\\keys.bin"), MetaStream::eMode_Write));
    EXPECT_TRUE(animtest::WriteCompressedKeys(out, values, times, &modes, 3));
    EXPECT_TRUE(out.Close());
    const animtest::Bytes file = animtest::PlainCopy("c:\\save\\keys.bin");
    // The number of entries is stored at byte 4. The body starts after the first 8 bytes and 12
    // more for each entry, so with a single entry it would begin at byte 20.
    const uint32_t entries = streamtest::GetU32(file, 4);
    return animtest::Bytes(file.begin() + 8 + 12 * entries, file.end());
}

// Puts a header before the body again and reads it into keys. The arrays that keys does not own
// then lie in scratch, so scratch must stay alive and unchanged while keys is used. A stream that
// does not open gives false and leaves keys as it was.
bool ReadKeys(const animtest::Bytes& body, CompressedKeys<SoundHandle>& keys, std::vector<uint8_t>& scratch)
{
    MetaStream in;
    if (!streamtest::OpenBytes(in, animtest::BodyFile(body)))
        return false;
    LinearAllocator context;
    context.mpStream = &in;
    context.mpBase = scratch.data();
    context.mCapacity = int32_t(scratch.size());
    return keys.Serialize(context, 0);
}

TEST_F(HandleTracks, ACompressedTrackReadTwiceLetsGoOfItsFirstKeys)
{
    // 0x15 is code 1 for each of the three keys, two bits apiece.
    const animtest::Bytes body = ThreeSoundKeys(0x15);
    // count, then per key the name (length and text) and the time, then one code byte
    EXPECT_EQ(body.size(), 2u + 3u * (4u + 6u + 4u) + 1u);
    // Held through the test, so the entry stays and its count can be compared across the two
    // reads.
    SoundHandle probe(String("k1.wav"));
    HandleObjectInfo* entry = probe.GetHandleObjectInfo();
    const int references = entry->ModifyRefCount(0);

    std::vector<uint8_t> scratch(256), second(256);
    CompressedKeys<SoundHandle> keys;
    ASSERT_TRUE(ReadKeys(body, keys, scratch));
    EXPECT_EQ(keys.mOwnedArrays, CompressedKeys<SoundHandle>::eOwnValues);
    EXPECT_EQ(entry->ModifyRefCount(0), references + 1);
    SoundHandle* first = keys.mValues;
    // Goes into the second buffer, so the address of the times shows below which read they belong
    // to.
    ASSERT_TRUE(ReadKeys(body, keys, second));
    EXPECT_EQ(entry->ModifyRefCount(0), references + 1);  // the first array's handles went with it
    EXPECT_EQ(keys.mKeyCount, 3);
    EXPECT_EQ(keys.mValues[1].GetHandleObjectInfo(), entry);
    // With the values in an array of their own, the times are the first thing placed in the
    // buffer.
    EXPECT_EQ(static_cast<void*>(keys.mTimes), second.data());
    (void)first;

    // A copy owns every array; reading into it leaves only the values its own.
    CompressedKeys<SoundHandle> copy(keys);
    EXPECT_EQ(copy.mOwnedArrays, 0x7);
    ASSERT_TRUE(ReadKeys(body, copy, scratch));
    EXPECT_EQ(copy.mOwnedArrays, 0x1);
}

// The codes in the cases are 0 for stepped, 1 for knot, 2 for smooth and 3 for flat. A stepped
// earlier key gives its own handle. Otherwise the later key's code picks one handle whole: stepped
// or knot the later key's, flat the earlier key's, smooth that of the key after the later one.
TEST_F(HandleTracks, ACompressedHandleTrackNeverBlendsAndFollowsTheLaterKeysCode)
{
    // Codes per key (2 bits each, first key lowest); the time is halfway between keys 0 and 1.
    struct Case {
        const char* what;
        uint8_t codes[3];
        const char* expected;
    };
    const Case cases[] = {
        {"a stepped earlier key holds", {0, 3, 3}, "k0.wav"},
        {"knots at both ends give the later key", {1, 1, 0}, "k1.wav"},
        {"a flat later key gives the earlier key", {2, 3, 0}, "k0.wav"},
        {"a smooth later key gives the key after it", {2, 2, 0}, "k2.wav"},
        {"a stepped later key gives itself", {3, 0, 0}, "k1.wav"},
        {"a knot later key after a smooth one gives itself", {2, 1, 0}, "k1.wav"},
    };
    for (const Case& c : cases) {
        // Codes 2, 3 and 0 pack to 2 + 3 * 4 + 0 * 16 = 14.
        const uint8_t modes = uint8_t(c.codes[0] | c.codes[1] << 2 | c.codes[2] << 4);
        std::vector<uint8_t> scratch(256);
        CompressedKeys<SoundHandle> keys;
        ASSERT_TRUE(ReadKeys(ThreeSoundKeys(modes), keys, scratch)) << c.what;
        EXPECT_EQ(static_cast<SoundHandle*>(keys.ComputeValue(0.5f, 1.0f).mpValue)->GetObjectName(), c.expected)
            << c.what;
    }
    std::vector<uint8_t> scratch(256);
    CompressedKeys<SoundHandle> keys;
    // 0x2A is smooth for all three keys. At 1.5 the later key is the last one; 9 lies after the
    // last key and -1 before the first, and there the nearest end key answers.
    ASSERT_TRUE(ReadKeys(ThreeSoundKeys(0x2A), keys, scratch));
    // Smooth at the last segment's later key: that key itself, as there is none after it.
    EXPECT_EQ(static_cast<SoundHandle*>(keys.ComputeValue(1.5f, 1.0f).mpValue)->GetObjectName(), "k2.wav");
    EXPECT_EQ(static_cast<SoundHandle*>(keys.ComputeValue(9.0f, 1.0f).mpValue)->GetObjectName(), "k2.wav");
    EXPECT_EQ(static_cast<SoundHandle*>(keys.ComputeValue(-1.0f, 1.0f).mpValue)->GetObjectName(), "k0.wav");
}

TEST_F(HandleTracks, AHandleConstantStoresTheNameAloneAndContributesFully)
{
    SingleValue<SoundHandle> value;
    // Set to show that it is not stored: the body holds the value alone, and the constant read
    // back has an empty name.
    value.mName = Symbol("Sound");
    value.mValue = SoundHandle(String("Rain.wav"));
    EXPECT_EQ(value.GetCurrentContribution(0.0f), 1.0f);
    ASSERT_TRUE(animtest::WriteValue("c:\\save\\single.bin", value));
    const animtest::Bytes file = animtest::PlainCopy("c:\\save\\single.bin");
    const uint32_t entries = streamtest::GetU32(file, 4);
    const animtest::Bytes body(file.begin() + 8 + 12 * entries, file.end());
    // Four bytes of length, lowest first, then the 8 characters in lower case with no terminating
    // zero.
    const animtest::Bytes expected = {8, 0, 0, 0, 'r', 'a', 'i', 'n', '.', 'w', 'a', 'v'};
    EXPECT_EQ(body, expected);

    SingleValue<SoundHandle> back;
    ASSERT_TRUE(animtest::ReadValue(file, back));
    EXPECT_EQ(back.mValue.GetHandleObjectInfo(), value.mValue.GetHandleObjectInfo());
    EXPECT_TRUE(back.mName.IsEmpty());
    // A name cut short is a failed read, reported.
    animtest::Bytes cut(file.begin(), file.end() - 2);
    SingleValue<SoundHandle> damaged;
    // Without its last 2 bytes the text has 6 of the 8 characters its length promises. The read
    // fails, and the value stays empty instead of naming a shortened resource.
    EXPECT_FALSE(animtest::ReadValue(cut, damaged));
    EXPECT_TRUE(damaged.mValue.IsEmpty());
}

} // namespace
} // namespace mixertest

namespace mixertest {
namespace {

// What a script's PropertyCreate does with a type name: a key of that type, made through the
// type's description.
TEST(HandleValueKeys, PropertyKeysOfTheFamilyAreMadeByTheirNames)
{
    Meta::InitializeTypes();
    streamtest::ScratchFolder folder;
    ObjCacheMgr cache;
    const char* names[] = {
        "Handle<SoundData>", "KeyframedValue<Handle<SoundData>>", "SingleValue<Handle<ZarnTexture>>",
        "CompressedKeys<Handle<D3DMesh>>", "AnimationMixer<Handle<PropertySet>,0>", "KeyframedValue<float>::Sample",
        "DCArray<KeyframedValue<Handle<SoundData>>::Sample>", "AnimatedValueInterface<Handle<SoundData>>",
        "AnimationValueInterfaceBase", "KeyframedValueInterface", "KeyframedValue<Handle<PhonemeTable>>",
        "CompressedKeys<Handle<PhonemeTable>>", "SingleValue<Handle<PhonemeTable>>",
        "AnimationMixer<Handle<PhonemeTable>,0>",
    };
    ConsoleCapture console;
    PropertySet set;
    for (const char* name : names) {
        MetaClassDescription* type = MetaClassDescription::FindByHash(Symbol(name));
        ASSERT_NE(type, nullptr) << name;
        // The type's name serves as the key's name as well, so each type gets a key of its own.
        set.AddKey(Symbol(name), type);
        // The interfaces make no object, so there is no key to make for them.
        const bool abstract = type == GetMetaClassDescription<AnimationValueInterfaceBase>() ||
                              type == GetMetaClassDescription<KeyframedValueInterface>();
        EXPECT_EQ(set.GetKeyType(Symbol(name)), abstract ? nullptr : type) << name;
    }
    EXPECT_TRUE(console.Contains("PropertySet: a KeyframedValueInterface cannot be stored in a key."));
}

} // namespace
} // namespace mixertest

namespace mixertest {
namespace {

// type is a function and not a description, so the description is asked for while the loop runs
// over the rows.
struct DescriptionRow {
    MetaClassDescription* (*type)();
    uint32_t flags;  // besides the initialised flag
    std::vector<const char*> records;
    std::vector<int32_t> operations;  // in the order installed
};

template <class T>
MetaClassDescription* Described()
{
    return GetMetaClassDescription<T>();
}

TEST(HandleValueDescriptions, EachClassHoldsItsRecordsFlagsAndOperationsInOrder)
{
    using H = Handle<SoundData>;
    using Sample = KeyframedValue<H>::Sample;
    const DescriptionRow rows[] = {
        {&Described<AnimationValueInterfaceBase>, 0, {"mName", "mFlags"}, {}},
        {&Described<KeyframedValueInterface>, MetaFlag_NotSerialized, {}, {}},
        {&Described<AnimatedValueInterface<H>>, 0, {"Baseclass_AnimationValueInterfaceBase"}, {}},
        {&Described<KeyframedValue<H>>,
         0,
         {"Baseclass_AnimatedValueInterface<T>", "Baseclass_KeyframedValueInterface", "mMinVal", "mMaxVal", "mSamples"},
         {eMetaOp_Serialize}},
        {&Described<Sample>,
         0,
         {"mTime", "mbInterpolateToNextKey", "mTangentMode", "mValue", "mRecipTimeToNextSample"},
         {}},
        {&Described<DCArray<Sample>>, MetaFlag_Container, {"Baseclass_ContainerInterface", "mSize", "mCapacity"}, {}},
        {&Described<CompressedKeys<H>>, 0, {"Baseclass_AnimationValueInterfaceBase"}, {}},
        {&Described<SingleValue<H>>, 0, {"Baseclass_AnimationValueInterfaceBase"}, {eMetaOp_Serialize}},
        {&Described<AnimationMixer<H, 0>>, 0, {"Baseclass_AnimationValueInterfaceBase"}, {}},
        {&Described<AnimationMixer<Vector3, 1>>, 0, {"Baseclass_AnimationValueInterfaceBase"}, {}},
    };
    for (const DescriptionRow& row : rows) {
        MetaClassDescription* d = row.type();
        const std::string name = d->GetTypeName().CStr();
        EXPECT_EQ(d->mFlags & ~uint32_t(MetaFlag_Initialized), row.flags) << name;
        std::vector<std::string> records;
        for (const MetaMemberDescription* m = d->mpFirstMember; m != nullptr; m = m->mpNextMember) {
            records.push_back(m->mpName);
            // A record hung on the wrong class would still show the right name, so its host is
            // checked too.
            EXPECT_EQ(m->mpHostClass, d) << name << "::" << m->mpName;
        }
        EXPECT_EQ(records, std::vector<std::string>(row.records.begin(), row.records.end())) << name;
        // The container operations of the sample array are the containers' own.
        if (d != Described<DCArray<Sample>>()) {
            // New operations go to the front of the list, so inserting each one at the front here
            // turns the list round: C, B, A becomes A, B, C, the order of installing.
            std::vector<int32_t> installed;
            for (const MetaOperationDescription* n = d->mMetaOperationsList; n != nullptr; n = n->mpNext)
                installed.insert(installed.begin(), n->mId);
            EXPECT_EQ(installed, row.operations) << name;
        }
    }
    // The typed base lies where the typed view is; the untyped one at the start.
    KeyframedValue<H> track;
    const MetaMemberDescription* typed = Described<KeyframedValue<H>>()->mpFirstMember;
    // Worked out from a real object, since a class with two bases keeps one of them away from its
    // start. A wrong offset in the record would make code that walks the members look for the
    // typed part at the wrong address.
    EXPECT_EQ(typed->mOffset, int32_t(reinterpret_cast<char*>(static_cast<AnimatedValueInterface<H>*>(&track)) -
                                      reinterpret_cast<char*>(&track)));
    EXPECT_EQ(typed->mpNextMember->mOffset, 0);
    // Asked directly or through either base, the track must give its full type, or a caller
    // holding one base would treat it as something less.
    EXPECT_EQ(track.GetMetaClassDescription(), Described<KeyframedValue<H>>());
    EXPECT_EQ(static_cast<AnimationValueInterfaceBase&>(track).GetMetaClassDescription(),
              Described<KeyframedValue<H>>());
    EXPECT_EQ(static_cast<KeyframedValueInterface&>(track).GetMetaClassDescription(), Described<KeyframedValue<H>>());
    EXPECT_EQ(track.GetValueClassDescription(), Described<H>());
    track.mName = Symbol("Sound");
    // A name set on the track is answered through the keyframed view as well; a bare interface,
    // with no track around it, answers the empty name.
    EXPECT_EQ(static_cast<KeyframedValueInterface&>(track).GetName(), Symbol("Sound"));
    EXPECT_EQ(KeyframedValueInterface().GetName(), Symbol());
    // The root makes no object of its own.
    EXPECT_EQ(Described<AnimationValueInterfaceBase>()->New(), nullptr);
    EXPECT_EQ(Described<KeyframedValueInterface>()->New(), nullptr);
}

} // namespace
} // namespace mixertest
