// Vertex animation samples: shared blocks and copy on write, resizing, the blends and weighted
// adds of positions and normals, the stored form and its damaged variants, and the tracks,
// constants and mixers of both sample kinds.
#include "ControllerTestUtil.h"
#include "MixerTestUtil.h"
#include "VertexSampleFixtures.h"

#include "animation/LinearAllocator.h"
#include "animation/ZarnVertexSampleValues.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace {

using namespace vertextest;

// Floats are compared within a few units in the last place, since the blends round. VertexOf does
// no bounds check, so i must be below mNumVerts and the block must hold bytes.
void ExpectVertex(const ZarnVertexSampleDataBase& data, int i, const Vector3& expected)
{
    const Vector3 v = VertexOf(data, i);
    EXPECT_FLOAT_EQ(v.x, expected.x) << "vertex " << i;
    EXPECT_FLOAT_EQ(v.y, expected.y) << "vertex " << i;
    EXPECT_FLOAT_EQ(v.z, expected.z) << "vertex " << i;
}

TEST(VertexSample, ACopySharesTheBlockAndAChangeCopiesItFirst)
{
    ZarnPositionSample original = Block(4, Ramp);
    // A plain pointer that adds no reference, so the counts below are those of the samples alone.
    // It stays valid because original holds the block to the end of the test.
    ZarnVertexSampleDataBase* block = original.mpData;
    {
        ZarnPositionSample copy(original);
        EXPECT_EQ(copy.mpData, block);
        EXPECT_EQ(block->mRefCount, 2);

        // Reading into the copy leaves the original's vertices alone.
        MetaStream in;
        // The stored block has 2 vertices and the shared one 4, so a read that wrote in place
        // would show in the original's count as well as in its vertices.
        ASSERT_TRUE(streamtest::OpenBytes(in, Written(Block(2, [](int) { return Vector3(9, 9, 9); }))));
        ASSERT_TRUE(copy.Serialize(in));
        EXPECT_NE(copy.mpData, block);
        EXPECT_EQ(copy.mpData->mNumVerts, 2);
        EXPECT_EQ(block->mRefCount, 1);
        EXPECT_EQ(block->mNumVerts, 4);
        ExpectVertex(*block, 3, Ramp(3));

        ZarnPositionSample third;
        third = original;
        third = third;  // a self-assignment keeps its reference
        // The two references are original and third. Taking a reference without releasing one in
        // the self-assignment would give 3, and releasing without taking would give 1.
        EXPECT_EQ(block->mRefCount, 2);
    }
    EXPECT_EQ(block->mRefCount, 1);
    EXPECT_EQ(original.GetUniqueData(), block);  // not shared: no copy

    ZarnPositionSample none;
    EXPECT_FALSE(none.HasData());
    // Asking a sample without data for its block creates one: a single reference and a vertex size
    // of 12 already set, but no bytes until it is resized.
    ZarnVertexSampleDataBase* made = none.GetData();
    EXPECT_EQ(made->mRefCount, 1);
    EXPECT_EQ(made->mNumVerts, 0);
    EXPECT_EQ(made->mVertSize, 12);
    EXPECT_EQ(made->mpData, nullptr);
}

TEST(VertexSample, ResizeKeepsTheLeadingVerticesAndZeroFillsTheRest)
{
    ZarnPositionSample sample = Block(3, Ramp);
    ZarnVertexSampleDataBase& data = *sample.mpData;
    uint8_t* before = data.mpData;
    EXPECT_TRUE(data.Resize(3));
    EXPECT_EQ(data.mpData, before);  // same count: nothing happens

    // Growing may move the bytes, so the old pointer is not used from here on. The new vertices 3
    // and 4 must read as zero, not as whatever the memory held.
    EXPECT_TRUE(data.Resize(5));
    EXPECT_EQ(data.mNumVerts, 5);
    ExpectVertex(data, 2, Ramp(2));
    ExpectVertex(data, 3, Vector3(0, 0, 0));
    ExpectVertex(data, 4, Vector3(0, 0, 0));

    EXPECT_TRUE(data.Resize(1));
    ExpectVertex(data, 0, Ramp(0));
    // Zero is a valid count that frees the bytes. The refused calls below therefore start from an
    // empty block, which is why the count is still expected to be 0 after them.
    EXPECT_TRUE(data.Resize(0));
    EXPECT_EQ(data.mpData, nullptr);

    ConsoleCapture console;
    EXPECT_FALSE(data.Resize(-1));
    // 0x10000 vertices of 0x10000 bytes make 2^32, which is 0 in 32 bits: a size computed that
    // narrowly would look like an empty block and be accepted.
    data.mVertSize = 0x10000;
    EXPECT_FALSE(data.Resize(0x10000));  // 4 GiB: refused before anything is allocated
    EXPECT_EQ(data.mNumVerts, 0);
    EXPECT_EQ(console.Count("cannot hold"), 2u);
}

TEST(VertexSample, BlendsTouchOnlyTheCommonLeadingVertices)
{
    // An empty sample toward 100 vertices by 0.5: all 100 at half the other's positions.
    ZarnPositionSample empty;
    const ZarnPositionSample hundred = Block(100, Ramp);
    // The empty sample acts as if it held 100 zero vertices: vertex 50 goes from zero halfway to
    // (50, 100, -50) and ends at (25, 50, -25).
    ASSERT_TRUE(empty.Lerp(hundred, 0.5f));
    ASSERT_EQ(empty.mpData->mNumVerts, 100);
    for (int i : {0, 1, 50, 99})
        ExpectVertex(*empty.mpData, i, Ramp(i) * 0.5f);

    // 100 toward 60: the first 60 move, the last 40 stay.
    ZarnPositionSample moving = Block(100, Ramp);
    const ZarnPositionSample sixty = Block(60, [](int) { return Vector3(1000, 1000, 1000); });
    ASSERT_TRUE(moving.Lerp(sixty, 0.25f));
    EXPECT_EQ(moving.mpData->mNumVerts, 100);
    // Vertex 59 is the last one both have. Its x is 59 + (1000 - 59) * 0.25 = 294.25, while vertex
    // 60 keeps its x of 60.
    ExpectVertex(*moving.mpData, 59, Ramp(59) + (Vector3(1000, 1000, 1000) - Ramp(59)) * 0.25f);
    ExpectVertex(*moving.mpData, 60, Ramp(60));
    ExpectVertex(*moving.mpData, 99, Ramp(99));

    ZarnPositionSample sum = Block(2, Ramp);
    // The weight scales the added sample and not the target: (1, 2, -1) plus half of (4, 4, 4) is
    // (3, 4, 1).
    ASSERT_TRUE(sum.AddWeighted(Block(2, [](int) { return Vector3(4, 4, 4); }), 0.5f));
    ExpectVertex(*sum.mpData, 1, Ramp(1) + Vector3(2, 2, 2));

    // A block shared before the blend is left as it was.
    ZarnPositionSample shared(hundred);
    // A target without data has no vertices in common with the sample, yet the blend still reports
    // success.
    ASSERT_TRUE(shared.Lerp(ZarnPositionSample(), 0.5f));
    ExpectVertex(*hundred.mpData, 10, Ramp(10));
}

TEST(VertexSample, NormalsStayUnitLengthAndAZeroNormalStaysZero)
{
    ZarnNormalSample normals = Block<ZarnNormalSampleData>(2, [](int i) {
        return i == 0 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    });
    const ZarnNormalSample toward = Block<ZarnNormalSampleData>(2, [](int i) {
        return i == 0 ? Vector3(0, 1, 0) : Vector3(0, -1, 0);
    });
    // Normals are blended like positions and then brought back to length one. Vertex 0 passes
    // through (0.5, 0.5, 0), whose length is about 0.707, and ends at (0.707, 0.707, 0).
    ASSERT_TRUE(normals.Lerp(toward, 0.5f));
    const float h = std::sqrt(0.5f);
    ExpectVertex(*normals.mpData, 0, Vector3(h, h, 0));
    ExpectVertex(*normals.mpData, 1, Vector3(0, 0, 0));  // opposite normals meet at zero
    // Normalizing a zero vector by its own length would divide 0 by 0, so the length has to be
    // tested before the division.
    for (float c : {VertexOf(*normals.mpData, 1).x, VertexOf(*normals.mpData, 1).y})
        EXPECT_FALSE(std::isnan(c));

    ZarnNormalSample added = Block<ZarnNormalSampleData>(1, [](int) { return Vector3(0, 0, 1); });
    // The sum is (0, 0, 3) before it is normalized, so a weight above one does not lengthen the
    // normal.
    ASSERT_TRUE(added.AddWeighted(Block<ZarnNormalSampleData>(1, [](int) { return Vector3(0, 0, 1); }), 2.0f));
    ExpectVertex(*added.mpData, 0, Vector3(0, 0, 1));
}

TEST(VertexSample, VerticesThatAreNotThreeFloatsAreNotBlended)
{
    ConsoleCapture console;
    ZarnPositionSample wide = Block(4, Ramp, 16);
    const Vector3 before = VertexOf(*wide.mpData, 1);
    // The 16-byte block is the target here and the source in the next call. Either side is enough
    // for a refusal, because the blend reads vertices as three packed floats.
    EXPECT_FALSE(wide.Lerp(Block(4, Ramp), 0.5f));
    EXPECT_FALSE(Block(4, Ramp).mpData->AddWeightedPositions(*wide.mpData, 1.0f));
    ExpectVertex(*wide.mpData, 1, before);
    EXPECT_EQ(console.Count("cannot be blended"), 2u);
}

TEST(VertexSample, TheStoredFormIsBothCountsThenTheBytes)
{
    const ZarnPositionSample written = Block(3, Ramp);
    const Bytes file = Written(written);
    ASSERT_FALSE(file.empty());
    int32_t count = 0;
    int32_t size = 0;
    // Three vertices of 12 bytes are the last 36 bytes of the file, and the two 4-byte counts
    // stand right before them, so the offset is the file size less 44.
    std::memcpy(&count, file.data() + CountOffset(file, 36), 4);
    std::memcpy(&size, file.data() + CountOffset(file, 36) + 4, 4);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(size, 12);

    MetaStream in;
    ASSERT_TRUE(streamtest::OpenBytes(in, file));
    ZarnPositionSample read;
    ASSERT_TRUE(read.Serialize(in));
    EXPECT_TRUE(read == written);
    EXPECT_EQ(read.mpData->mRefCount, 1);

    // The description holds the two counts and the block's own serializer.
    Meta::InitializeTypes();
    MetaClassDescription* d = GetMetaClassDescription<ZarnVertexSampleDataBase>();
    ASSERT_NE(d->mpFirstMember, nullptr);
    EXPECT_STREQ(d->mpFirstMember->mpName, "mNumVerts");
    ASSERT_NE(d->mpFirstMember->mpNextMember, nullptr);
    EXPECT_STREQ(d->mpFirstMember->mpNextMember->mpName, "mVertSize");
    EXPECT_EQ(d->GetOperationSpecialization(eMetaOp_Serialize), &ZarnVertexSampleDataBase::MetaOperation_Serialize);
    // The description cannot create a block by itself, so code that works through it must bring a
    // block of its own.
    EXPECT_EQ(d->New(), nullptr);
}

TEST(VertexSample, DamagedFilesFailWithALineAndHoldNothing)
{
    for (const Fixture& fixture : StoredFixtures()) {
        const std::string name = fixture.mName;
        // These names must match the ones in StoredFixtures: a damaged fixture added there without
        // being named here would be expected to load.
        const bool damaged = name == "negative-count" || name == "cut-short";
        ConsoleCapture console;
        MetaStream in;
        ASSERT_TRUE(streamtest::OpenBytes(in, fixture.mFile)) << name;
        // The sample starts with one vertex, so the checks below show that a failed read empties
        // it and does not leave the old contents in place.
        ZarnPositionSample read = Block(1, Ramp);
        EXPECT_EQ(read.Serialize(in), !damaged) << name;
        if (damaged) {
            EXPECT_EQ(read.mpData->mNumVerts, 0) << name;
            EXPECT_EQ(read.mpData->mpData, nullptr) << name;
            EXPECT_TRUE(console.Contains("do not fit the data left")) << name;
        }
    }

    // Counts whose product overflows, or that ask for far more than is left, allocate nothing.
    for (const auto& [count, size] : {std::pair{0x40000000, 16}, std::pair{1000000, 12}, std::pair{3, -12}}) {
        // A valid one-vertex file whose two counts are overwritten in place, so the data behind
        // them stays 12 bytes long.
        Bytes file = Written(Block(1, Ramp));
        std::memcpy(file.data() + CountOffset(file, 12), &count, 4);
        std::memcpy(file.data() + CountOffset(file, 12) + 4, &size, 4);
        ConsoleCapture console;
        MetaStream in;
        ASSERT_TRUE(streamtest::OpenBytes(in, file));
        ZarnPositionSample read;
        EXPECT_FALSE(read.Serialize(in)) << count << " x " << size;
        EXPECT_EQ(read.mpData->mpData, nullptr);
        EXPECT_TRUE(console.Contains("do not fit the data left"));
    }
}

TEST(VertexSampleTracks, KeyframedTracksBlendKnotsAndShareSteppedBlocks)
{
    KeyframedValue<ZarnPositionSample> track;
    // A track without keys has nothing to blend: its contribution is 0 and its current value does
    // not even get a block.
    EXPECT_EQ(track.ComputeValue(0.5f, 1.0f).mContribution, 0.0f);
    EXPECT_FALSE(track.mCurrentValue.HasData());

    KeyframedValueSample<ZarnPositionSample> first;
    first.mTime = 0.0f;
    first.mTangentMode = eTangentKnot;
    first.mValue = Block(2, [](int) { return Vector3(0, 0, 0); });
    KeyframedValueSample<ZarnPositionSample> second = first;
    second.mTime = 1.0f;
    second.mValue = Block(2, [](int) { return Vector3(10, 20, 30); });
    // One over the gap to the next key, 1 / (1 - 0), filled in by hand. It is set after second was
    // copied from first, so the last key does not take it over.
    first.mRecipTimeToNextSample = 1.0f;
    track.mSamples.AppendElement(first);
    track.mSamples.AppendElement(second);

    // Time 0.5 lies halfway between the knots, so vertex 1 is half of (10, 20, 30). The result
    // needs a block of its own, or the blend would change the first key.
    ComputedValue v = track.ComputeValue(0.5f, 1.0f);
    EXPECT_EQ(v.mContribution, 1.0f);
    ExpectVertex(*track.mCurrentValue.mpData, 1, Vector3(5, 10, 15));
    ExpectVertex(*track.mSamples[0].mValue.mpData, 1, Vector3(0, 0, 0));  // the key is untouched

    // A stepped key holds its value until the next one, so at 0.5 the result is key 0 itself and
    // sharing its block is enough.
    track.mSamples[0].mTangentMode = eTangentStepped;
    track.ComputeValue(0.5f, 1.0f);
    EXPECT_EQ(track.mCurrentValue.mpData, track.mSamples[0].mValue.mpData);  // no vertex copied

    CompressedKeys<ZarnNormalSample> keys;
    v = keys.ComputeValue(0.5f, 1.0f);
    EXPECT_EQ(v.mContribution, 0.0f);
    EXPECT_FALSE(keys.mCurrent.HasData());
}

TEST(VertexSampleTracks, CompressedTracksReadTheirKeysThroughTheSampleSerializer)
{
    Meta::InitializeTypes();
    // u16 count, each key's sample then its time, then the modes (both knot).
    streamtest::ScratchFolder folder;
    MetaStream out;
    ASSERT_TRUE(out.Open(String("c:\\save\\keys.bin"), MetaStream::eMode_Write));
    out.SetPlainBody();
    const uint8_t count[2] = {2, 0};
    out.WriteData(count, 2);
    const float times[2] = {0.0f, 2.0f};
    for (int k = 0; k < 2; ++k) {
        // Key 0 is all zeros and key 1 is the plain ramp, so a blended vertex shows directly how
        // far it went toward key 1.
        ZarnPositionSample s = Block(3, [k](int i) { return Ramp(i) * float(k); });
        ASSERT_TRUE(s.Serialize(out));
        out.WriteData(&times[k], 4);
    }
    const uint8_t modes = 0x55;
    out.WriteData(&modes, 1);
    MetaStream in;
    ASSERT_TRUE(streamtest::OpenBytes(in, streamtest::CloseIntoBytes(out)));
    // The allocator only points at this memory and at the stream, so both must outlive the reading
    // of the keys.
    std::vector<uint8_t> scratch(256);
    LinearAllocator context;
    context.mpStream = &in;
    context.mpBase = scratch.data();
    context.mCapacity = int32_t(scratch.size());
    CompressedKeys<ZarnPositionSample> keys;
    ASSERT_TRUE(keys.Serialize(context, 0));
    ASSERT_EQ(keys.mKeyCount, 2);
    // Time 1 is halfway from key 0 at 0 to key 1 at 2: vertex 2 becomes half of (2, 4, -2), that
    // is (1, 2, -1).
    ASSERT_EQ(keys.ComputeValue(1.0f, 1.0f).mContribution, 1.0f);
    ExpectVertex(*keys.mCurrent.mpData, 2, Ramp(2) * 0.5f);
}

class VertexSampleMixing : public controllertest::ControllerTest {};

TEST_F(VertexSampleMixing, TheMixersAddEachLevelWeightedAndLerpBetweenLevels)
{
    Meta::InitializeTypes();
    // Operation 7 of each sample type makes that type's mixer.
    AnimationMixerBase* made = nullptr;
    ASSERT_EQ(Meta::PerformOperation(nullptr, GetMetaClassDescription<ZarnNormalSample>(), nullptr,
                                     eMetaOp_CreateAnimMixer, &made),
              eMetaOp_Succeed);
    ASSERT_NE(made, nullptr);
    EXPECT_NE((dynamic_cast<AnimationMixer<ZarnNormalSample, 0>*>(made)), nullptr);
    // The operation hands the new mixer to the caller, who must delete it.
    delete made;

    mixertest::MixerBench<ZarnPositionSample> bench;
    const ZarnPositionSample ones = Block(2, [](int) { return Vector3(1, 1, 1); });
    const ZarnPositionSample threes = Block(2, [](int) { return Vector3(3, 3, 3); });
    // Both entries share priority 1 and their weights add up to 2, so each counts for half: 1 *
    // 0.5 + 3 * 0.5 = 2, and the contribution stays at 1.
    ComputedValue v = bench.Mix({{1, ones, 1.0f}, {1, threes, 1.0f}});
    EXPECT_FLOAT_EQ(v.mContribution, 1.0f);
    const auto& mixed = *static_cast<ZarnPositionSample*>(v.mpValue);
    ExpectVertex(*mixed.mpData, 1, Vector3(2, 2, 2));  // one level: the weighted sum
    ExpectVertex(*ones.mpData, 1, Vector3(1, 1, 1));    // the inputs keep their blocks
    EXPECT_EQ(ones.mpData->mRefCount, 2);               // the bench's value and this one

    mixertest::MixerBench<ZarnPositionSample> levels;
    // The higher level has a weight of 0.5 and leaves the other half to the level below: 3 * 0.5 +
    // 1 * 0.5 = 2.
    v = levels.Mix({{2, threes, 0.5f}, {1, ones, 1.0f}});
    ExpectVertex(*static_cast<ZarnPositionSample*>(v.mpValue)->mpData, 0, Vector3(2, 2, 2));
}

} // namespace

namespace {

// The fuzz corpus of vertex samples is these fixtures as the writer makes them: the committed
// files must match it. With ZARN_WRITE_VERTEX_CORPUS set the files are rewritten instead.
TEST(VertexSampleCorpus, TheCommittedCorpusIsWhatTheWriterMakes)
{
    const char* rewrite = std::getenv("ZARN_WRITE_VERTEX_CORPUS");
    // The variable's value is the folder to write to, and it must exist, because opening a file
    // creates no folders. ZARN_FIXTURES must be a string literal to join with the text after it.
    const std::string folder = rewrite != nullptr ? rewrite : ZARN_FIXTURES "/../fuzz/corpus/vertex_sample";
    for (const vertextest::Fixture& fixture : vertextest::StoredFixtures()) {
        const std::string path = folder + "/" + fixture.mName;
        if (rewrite != nullptr) {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(fixture.mFile.data()), std::streamsize(fixture.mFile.size()));
            EXPECT_TRUE(out.good()) << path;
        } else {
            // Whole files are compared, so a change to the stored form or to a fixture fails here
            // until the corpus is rewritten.
            EXPECT_EQ(streamtest::ReadHostFile(path), fixture.mFile) << path;
        }
    }
}

} // namespace
