/*
 * Tests tracks of compressed keys from the stored bytes to the sampled value. A body written by
 * the test writer is read back through the track's own Serialize, which places its arrays in a
 * scratch block supplied by a LinearAllocator, or in arrays of the track's own when the values
 * hold resources. Other tests point a track straight at local arrays and compare its curve with a
 * keyframed track of the same keys. Who owns which array, and how long the scratch block lives,
 * matter throughout.
 */
#include "AnimationFixtures.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/CompressedKeys.h"
#include "animation/LinearAllocator.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaTypeRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using animtest::Bytes;
using streamtest::PutString;

TEST(LinearAllocator, HandsOutWordAlignedPiecesOfItsBlockOnly)
{
    uint8_t block[16];
    LinearAllocator a;
    a.mpBase = block;
    a.mCapacity = 14;
    // Sizes are rounded up to 4 bytes: the 5 bytes take 8, the next single byte takes 4, and so 12
    // of the 14 are used. A request for 0 bytes gets the current position and uses nothing, and a
    // refused request leaves the count as it was.
    EXPECT_EQ(a.Alloc(5), block);
    EXPECT_EQ(a.Alloc(1), block + 8);
    EXPECT_EQ(a.Alloc(0), block + 12);
    EXPECT_EQ(a.Alloc(3), nullptr);  // 2 bytes left
    EXPECT_EQ(a.mUsed, 12);
    // Rounding 2 up to 4 would pass the end, yet the request itself fits, so the count stops at
    // the capacity of 14.
    EXPECT_EQ(a.Alloc(2), block + 12);  // the last piece of a block that is not whole words
    EXPECT_EQ(a.mUsed, 14);
    EXPECT_EQ(a.Alloc(1), nullptr);
    // Rounding this size up in 32 bits would wrap to 0 and seem to fit. It must be refused.
    EXPECT_EQ(a.Alloc(0xFFFFFFFFu), nullptr);

    LinearAllocator none;
    none.mCapacity = 100;
    // Without a block every request fails, even one for 0 bytes, whatever capacity is claimed.
    EXPECT_EQ(none.Alloc(0), nullptr);
    EXPECT_EQ(none.Alloc(4), nullptr);
}

// A compressed track read from a stream body with its own scratch block.
template <class T>
struct Loaded {
    // After a load the track may point into this block, so the two are kept together. Members are
    // destroyed in reverse order, so the track goes before the memory it points to.
    std::vector<uint8_t> scratch;
    LinearAllocator allocator;
    CompressedKeys<T> keys;
    // Both stay false when the stream cannot even be opened.
    bool loaded = false;
    bool failed = false;

    explicit Loaded(const Bytes& body, int32_t scratchSize = 4096, bool withBlock = true)
        : scratch(size_t(scratchSize))
    {
        MetaStream in;
        if (!streamtest::OpenBytes(in, animtest::BodyFile(body)))
            return;
        Read(in, withBlock);
    }
    void Read(MetaStream& in, bool withBlock = true)
    {
        // May be called again with another stream. It does not reset the allocator's used count; a
        // caller who wants the block from its start must do so first.
        allocator.mpStream = &in;
        // Without a block the base is null while the capacity keeps its size, so the failure comes
        // from the missing memory alone.
        allocator.mpBase = withBlock ? scratch.data() : nullptr;
        allocator.mCapacity = int32_t(scratch.size());
        loaded = keys.Serialize(allocator, 0);
        failed = in.IsFailed();
        // The stream belongs to the caller and may end before this object does, so its pointer is
        // not kept.
        allocator.mpStream = nullptr;
    }
};

class CompressedKeysFiles : public ::testing::Test {
protected:
    streamtest::ScratchFolder mFolder;

    // The body our writer stores for keys of T.
    template <class T>
    Bytes Written(std::vector<T> values, std::vector<float> times, std::vector<uint8_t> modes)
    {
        MetaStream out;
        EXPECT_TRUE(out.Open(String("c:\\save\\keys.bin"), MetaStream::eMode_Write));
        EXPECT_TRUE(animtest::WriteCompressedKeys(out, values.data(), times.data(), modes.data(),
                                                  uint16_t(values.size())));
        EXPECT_TRUE(out.Close());
        const Bytes file = animtest::PlainCopy("c:\\save\\keys.bin");
        // The file starts with 8 bytes whose second word counts the 12-byte entries that follow;
        // the body comes after them. With one entry it starts at byte 20.
        const uint32_t entries = streamtest::GetU32(file, 4);
        return Bytes(file.begin() + 8 + 12 * entries, file.end());
    }
    Bytes FiveFloats()
    {
        // Modes take 2 bits a key, four keys to a byte, so five keys need two mode bytes.
        const animtest::FiveKeys k;
        return Written<float>({k.values, k.values + 5}, {k.times, k.times + 5}, {k.modes, k.modes + 2});
    }
};

TEST_F(CompressedKeysFiles, PlainValuesTimesAndModesComeFromTheScratchBlock)
{
    const Bytes body = FiveFloats();
    // The stored form is a 2-byte count, then value and time in turn for each key, then the modes:
    // 2 + 5 * 8 + 2 = 44 bytes. Loading splits the pairs into separate arrays.
    Bytes expected = {5, 0};
    const animtest::FiveKeys k;
    for (int i = 0; i < 5; ++i) {
        animtest::PutFloat(expected, k.values[i]);
        animtest::PutFloat(expected, k.times[i]);
    }
    expected.insert(expected.end(), k.modes, k.modes + 2);
    EXPECT_EQ(body, expected);

    Loaded<float> l(body);
    ASSERT_TRUE(l.loaded);
    EXPECT_EQ(l.keys.mKeyCount, 5);
    // No ownership bit is set: the three arrays belong to the scratch block and the track must not
    // free them.
    EXPECT_EQ(l.keys.mOwnedArrays, 0);
    EXPECT_EQ(static_cast<void*>(l.keys.mValues), l.scratch.data());
    // Five floats fill 20 bytes, so times start at 20 and modes at 40. The modes need 2 bytes,
    // rounded up to 4, which gives the 44 used.
    EXPECT_EQ(static_cast<void*>(l.keys.mTimes), l.scratch.data() + 20);
    EXPECT_EQ(l.keys.mModes, l.scratch.data() + 40);
    EXPECT_EQ(l.allocator.mUsed, 44);
    const int modes[] = {1, 1, 0, 2, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(l.keys.mValues[i], k.values[i]);
        EXPECT_EQ(l.keys.mTimes[i], k.times[i]);
        EXPECT_EQ(l.keys.GetMode(i), modes[i]) << i;
    }
    EXPECT_EQ(l.keys.mModes[1] & 3, 3);  // key 4 opens the second mode byte
    EXPECT_EQ(l.keys.GetCurrentContribution(0.0f), 1.0f);
}

TEST_F(CompressedKeysFiles, ValuesWithResourcesLiveInAnArrayOfTheTracksOwnAndCopyDeeply)
{
    const std::vector<String> texts = {"one", "a second text, long enough for the heap", "three"};
    const Bytes body = Written<String>(texts, {0.0f, 1.0f, 2.0f}, {uint8_t(1 | 1 << 2 | 1 << 4)});
    // Kept on the heap so that the test can delete the track and its scratch block while a copy
    // lives on.
    auto* l = new Loaded<String>(body);
    ASSERT_TRUE(l->loaded);
    // Strings need constructors and destructors, which the raw scratch block does not run, so the
    // track allocates the values itself. Only times and modes remain in the block, hence times
    // start at its first byte.
    EXPECT_EQ(l->keys.mOwnedArrays, CompressedKeys<String>::eOwnValues);
    EXPECT_EQ(static_cast<void*>(l->keys.mTimes), l->scratch.data());
    const CompressedKeys<String> copy(l->keys);
    // A copy owns all three arrays even where its source only borrowed them, since it cannot know
    // how long the other's block lasts.
    EXPECT_EQ(copy.mOwnedArrays, CompressedKeys<String>::eOwnValues | CompressedKeys<String>::eOwnTimes |
                                     CompressedKeys<String>::eOwnModes);
    EXPECT_NE(copy.mValues, l->keys.mValues);

    // Reading again releases what the track held before.
    MetaStream in;
    ASSERT_TRUE(streamtest::OpenBytes(in, animtest::BodyFile(body)));
    // The block is used again from its start, and the second load overwrites the earlier times and
    // modes.
    l->allocator.mUsed = 0;
    l->Read(in);
    ASSERT_TRUE(l->loaded);
    EXPECT_EQ(l->keys.mValues[1], texts[1]);
    delete l;  // scratch block and all: the copy must not depend on either

    // Copying the copy covers a source whose arrays are all its own, with the first track already
    // gone.
    CompressedKeys<String> copied(copy);
    ASSERT_EQ(copied.mKeyCount, 3);
    EXPECT_EQ(copied.mValues[1], texts[1]);
    EXPECT_EQ(copied.mTimes[2], 2.0f);
    // Text cannot be blended, so the nearer key wins: 0.6 of the way from key 1 to key 2 gives key
    // 2, while 0.4 keeps key 1.
    EXPECT_EQ(*static_cast<String*>(copied.ComputeValue(1.6f, 1.0f).mpValue), "three");
    EXPECT_EQ(*static_cast<String*>(copied.ComputeValue(1.4f, 1.0f).mpValue), texts[1]);
}

// Points a track at the caller's arrays (not owned); Forget before the track goes.
template <class T>
void Refer(CompressedKeys<T>& keys, T* values, std::vector<float>& times, std::vector<uint8_t>& modes)
{
    // No ownership bits are set, so the track will not free these arrays. The vectors must not
    // grow while it refers to them, as that could move their storage.
    keys.mValues = values;
    keys.mTimes = times.data();
    keys.mModes = modes.data();
    keys.mKeyCount = uint16_t(times.size());
}

template <class T>
void Forget(CompressedKeys<T>& keys)
{
    // Clears the count along with the pointers, so the track is a valid empty one and can be
    // sampled as such.
    keys.mValues = nullptr;
    keys.mTimes = nullptr;
    keys.mModes = nullptr;
    keys.mKeyCount = 0;
}

TEST(CompressedKeys, SampleAtTheEdgesInsideTinyGapsAndWithoutKeys)
{
    std::vector<float> values = {0.0f, 10.0f};
    std::vector<float> times = {0.0f, 1.0f};
    std::vector<uint8_t> modes = {uint8_t(1 | 1 << 2)};  // knot, knot
    CompressedKeys<float> keys;
    Refer(keys, values.data(), times, modes);
    const struct {
        float time;
        float value;
    } knots[] = {{0.25f, 2.5f}, {-3.0f, 0.0f}, {1.0f, 10.0f}, {7.0f, 10.0f}};
    // A time between the knots is blended, 0.25 of the way from 0 to 10 giving 2.5. Times before
    // the first key or after the last are held to that key's value.
    for (const auto& c : knots) {
        const ComputedValue r = keys.ComputeValue(c.time, 0.3f);
        // The result points at the track's own current value, so the next ComputeValue on the same
        // track overwrites it. Read it or copy it first.
        EXPECT_EQ(r.mpValue, keys.GetValue());
        EXPECT_EQ(*static_cast<float*>(r.mpValue), c.value) << c.time;
        // The contribution passed in, 0.3, does not scale the answer: a track with keys reports 1.
        EXPECT_EQ(r.mContribution, 1.0f);
    }
    modes[0] = 0 | 1 << 2;  // stepped, knot: held until the next key
    EXPECT_EQ(*static_cast<float*>(keys.ComputeValue(0.99f, 1.0f).mpValue), 0.0f);
    modes[0] = 1 | 1 << 2;
    times[1] = 0.00005f;  // no reciprocal for such a gap: key lo's value
    EXPECT_EQ(*static_cast<float*>(keys.ComputeValue(0.00003f, 1.0f).mpValue), 0.0f);
    Forget(keys);

    EXPECT_EQ(*static_cast<float*>(keys.ComputeValue(1.0f, 1.0f).mpValue), 0.0f);
    // A track without keys still gives a readable value, but its contribution of 0 says not to use
    // it.
    EXPECT_EQ(keys.ComputeValue(1.0f, 1.0f).mContribution, 0.0f);
    EXPECT_EQ(keys.GetCurrentContribution(1.0f), 0.0f);
    CompressedKeys<Quaternion> rotation;
    // Without keys the rotation comes out as all zeros, not as the identity a new track starts
    // with.
    EXPECT_EQ(*static_cast<Quaternion*>(rotation.ComputeValue(0.0f, 1.0f).mpValue), Quaternion(0, 0, 0, 0));
    CompressedKeys<PhonemeKey> phonemes;
    EXPECT_TRUE(*static_cast<PhonemeKey*>(phonemes.ComputeValue(0.0f, 1.0f).mpValue) == PhonemeKey::GetDefault());
}

// Compressed keys curve exactly as keyframed samples of the same keys and modes do.
template <class T, class Make>
void ExpectSameCurveAsKeyframed(Make make)
{
    // A fixed seed makes the same keys on every run, so a failing round can be repeated.
    std::mt19937 rng(44);
    std::uniform_real_distribution<float> gap(0.01f, 0.3f);
    for (int round = 0; round < 20; ++round) {
        const int n = 1 + int(rng() % 9);
        // A plain array is used because std::vector<bool> packs its bits and has no bool pointer
        // to give.
        std::unique_ptr<T[]> values(new T[size_t(n)]());
        std::vector<float> times;
        std::vector<uint8_t> modes(size_t(n + 3) / 4, 0);
        KeyframedValue<T> keyframed;
        float t = gap(rng);
        for (int i = 0; i < n; ++i) {
            const int mode = int(rng() % 4);
            // Puts key i's 2 bits in their place: key 5 goes to byte 1, shifted by 2.
            modes[size_t(i) / 4] |= uint8_t(mode << (2 * (i % 4)));
            values[size_t(i)] = make(rng);
            // Repeated times and tiny gaps happen in stored data too.
            t += round % 5 == 0 && i == 2 ? 0.00005f : (round % 7 == 0 && i == 3 ? 0.0f : gap(rng));
            times.push_back(t);
            // Sample modes are numbered one higher than the packed ones, so a packed 0 matches a
            // sample's 1.
            keyframed.mSamples.AppendElement(animtest::Key(t, values[size_t(i)], mode + 1));
        }
        // The samples were appended one by one; their reciprocals depend on the gaps between
        // neighbours and are built once all the times are in place.
        keyframed.RebuildReciprocals();
        CompressedKeys<T> keys;
        Refer(keys, values.get(), times, modes);
        for (int s = 0; s < 50; ++s) {
            // Fifty times run from 0.1 before the first key to 0.1 after the last, so both held
            // ends are covered too.
            const float time = times.front() - 0.1f + (times.back() - times.front() + 0.2f) * float(s) / 49.0f;
            const T& a = *static_cast<T*>(keys.ComputeValue(time, 1.0f).mpValue);
            const T& b = *static_cast<T*>(keyframed.ComputeValue(time, 1.0f).mpValue);
            // Equality is exact, with no tolerance. Both tracks must do the same arithmetic in the
            // same order; a change to one formula alone will fail here.
            EXPECT_TRUE(a == b) << "round " << round << " at " << time;
        }
        Forget(keys);
    }
}

TEST(CompressedKeys, CurveAsKeyframedTracksOfTheSameKeys)
{
    std::uniform_real_distribution<float> any(-50.0f, 50.0f);
    ExpectSameCurveAsKeyframed<float>([&](std::mt19937& rng) { return any(rng); });
    ExpectSameCurveAsKeyframed<int32_t>([](std::mt19937& rng) { return int32_t(rng() % 200) - 100; });
    ExpectSameCurveAsKeyframed<Vector3>([&](std::mt19937& rng) { return Vector3(any(rng), any(rng), any(rng)); });
    ExpectSameCurveAsKeyframed<Quaternion>([&](std::mt19937& rng) {
        Quaternion q(any(rng), any(rng), any(rng), any(rng));
        // Rotations must have unit length, which four random components do not.
        q.Normalize();
        return q;
    });
    ExpectSameCurveAsKeyframed<bool>([](std::mt19937& rng) { return (rng() & 1) != 0; });
}

TEST_F(CompressedKeysFiles, DamagedTracksAndFullScratchBlocksFailWithALine)
{
    const Bytes whole = FiveFloats();
    Bytes huge = whole;
    // The count becomes 0xFFFF while the data stays at five keys. The values and times alone would
    // need 65535 * 8 = 524280 bytes, so the load must stop before it allocates for them.
    huge[0] = 0xFF;
    huge[1] = 0xFF;
    Bytes strings;
    strings.push_back(2);
    strings.push_back(0);
    PutString(strings, "fine");
    animtest::PutFloat(strings, 0.0f);
    PutString(strings, "this text claims more than is there");
    // The second text keeps its full length prefix but loses its last 10 characters. The load
    // fails after the first string has been built, so the partly filled array has to be released.
    strings.resize(strings.size() - 10);
    // Each row should fail for one reason only. The huge count gets a scratch block of 1 << 20
    // bytes, more than its arrays would take, so lack of room cannot be the cause. The small block
    // of 40 bytes falls just short of the 20 + 20 + 2 that five float keys need.
    const struct {
        const char* what;
        Bytes body;
        int32_t scratch;
        bool withBlock;
        bool streamFails;
        const char* console;
    } cases[] = {
        // Every byte of a float track is needed, so the count alone shows it is short.
        {"cut by one byte", Bytes(whole.begin(), whole.end() - 1), 4096, true, true, "need more data than is left"},
        {"cut inside the count", Bytes(whole.begin(), whole.begin() + 1), 4096, true, true, "past the end"},
        {"a count of 0xFFFF", huge, 1 << 20, true, true, "need more data than is left"},
        {"a string cut short", strings, 4096, true, true, "longer than the rest of the data"},
        {"a scratch block too small", whole, 40, true, true, "has no room for 5 keys"},
        {"no scratch block", whole, 4096, false, true, "has no room for 5 keys"},
    };
    for (const auto& c : cases) {
        ConsoleCapture console;
        // This body holds strings, so it has to be read by a string track; the other rows are all
        // float tracks.
        if (std::string(c.what) == "a string cut short") {
            Loaded<String> l(c.body, c.scratch, c.withBlock);
            EXPECT_FALSE(l.loaded) << c.what;
            EXPECT_EQ(l.keys.mKeyCount, 0) << c.what;
            EXPECT_EQ(l.keys.mValues, nullptr) << c.what;
            EXPECT_TRUE(console.Contains(c.console)) << c.what;
            continue;
        }
        Loaded<float> l(c.body, c.scratch, c.withBlock);
        EXPECT_FALSE(l.loaded) << c.what;
        EXPECT_EQ(l.failed, c.streamFails) << c.what;
        // A failed load must leave an empty track, with no pointers into half-filled arrays, so
        // that sampling it afterwards is still defined and contributes nothing.
        EXPECT_EQ(l.keys.mKeyCount, 0) << c.what;
        EXPECT_EQ(l.keys.mValues, nullptr) << c.what;
        EXPECT_EQ(l.keys.GetCurrentContribution(1.0f), 0.0f) << c.what;
        EXPECT_LE(l.allocator.mUsed, l.allocator.mCapacity) << c.what;
        EXPECT_TRUE(console.Contains(c.console)) << c.what;
    }
}

TEST(CompressedKeys, ACountOfZeroReadsTwoBytesAndTakesNothing)
{
    // The third byte does not belong to the track. With no keys there are no values, times or
    // modes to read, and the scratch block stays untouched.
    Loaded<float> l(Bytes{0, 0, 0xAB});
    ASSERT_TRUE(l.loaded);
    EXPECT_EQ(l.allocator.mUsed, 0);
    EXPECT_EQ(l.keys.mValues, nullptr);
    EXPECT_EQ(l.keys.GetCurrentContribution(1.0f), 0.0f);
}

TEST(CompressedKeys, DescribedByTheFamilyPatternAndRegisteredWithTheTracks)
{
    // Lookup by name hash finds only registered types, so registration has to come first.
    Meta::InitializeTypes();
    MetaClassDescription* d = GetMetaClassDescription<CompressedKeys<Quaternion>>();
    EXPECT_EQ(d->GetTypeName(), "CompressedKeys<Quaternion>");
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("CompressedKeys<Quaternion>")), d);
    // The sample arrays of keyframed tracks are element types in their own right and must be found
    // by name as well.
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("DCArray<KeyframedValue<String>::Sample>")),
              GetMetaClassDescription<DCArray<KeyframedValue<String>::Sample>>());
    ASSERT_NE(d->mpFirstMember, nullptr);
    EXPECT_STREQ(d->mpFirstMember->mpName, "Baseclass_AnimationValueInterfaceBase");
    // Whether another test's load resolved the member's type already does not matter here.
    EXPECT_EQ(d->mpFirstMember->mFlags & ~uint32_t(MemberFlag_TypeResolved), uint32_t(MemberFlag_BaseClass));
    EXPECT_EQ(d->mpFirstMember->mpNextMember, nullptr);
    EXPECT_EQ(d->GetOperationSpecialization(eMetaOp_Serialize), nullptr);

    void* made = d->New();
    ASSERT_NE(made, nullptr);
    // New returns an untyped address, so it is cast to the exact type first and only then
    // converted to the base, which lets the compiler apply any offset.
    AnimationValueInterfaceBase* value = static_cast<CompressedKeys<Quaternion>*>(made);
    EXPECT_EQ(value->GetMetaClassDescription(), d);
    EXPECT_EQ(value->GetValueClassDescription(), GetMetaClassDescription<Quaternion>());
    // An object made through the description must have run its constructor; zeroed memory would
    // give (0, 0, 0, 0) here.
    EXPECT_EQ(static_cast<CompressedKeys<Quaternion>*>(made)->mCurrent, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(value->GetFirstKeyTime(), 10000.0f);
    EXPECT_FALSE(value->IsConstant());
    EXPECT_FALSE(value->IsEmpty());
    d->Delete(made);
}

} // namespace
