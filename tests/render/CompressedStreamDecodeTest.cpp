// Decoding the five compressed stream forms, bit by bit as stored: each fixture is packed field by
// field with the test's own packer, checked to be what the engine's writer makes of the same
// runs, and decoded into exactly the values the stored fields give.
#include "CompressedStreamFixtures.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/Spherical.h"

#include <gtest/gtest.h>

#include <string>

using namespace CompressedStream;
using meshtest::Bytes;
using meshtest::Fields;
// Inside a test body Run names the test's own method.
using StreamRun = CompressedStream::Run;

namespace {

// The check for 32 comes first because shifting a 32-bit value by its full width is undefined in
// C++. Smaller widths give the largest code they can hold: 7 for width 3, 0 for width 0.
uint32_t Mask(uint32_t width)
{
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}
// A delta as the stored form defines it.
float Delta(uint32_t q, uint32_t width, float s)
{
    // Codes 0 to Mask(width) spread evenly from -s to +s: code 5 of width 3 at scale 4 gives -4 +
    // 8 * 5 / 7, about 1.714. Width 0 has to be taken out first, as its mask is 0 and the division
    // would be 0 by 0. The tests compare with EXPECT_EQ, so even reordering these operations can
    // change the last bit and break them.
    return width == 0 ? 0.0f : -s + 2.0f * s * float(q) / float(Mask(width));
}

// The quantized flag chooses between the scale code and the plain float scale; callers here pass 0
// for the one not in use. Components without an entry in widths keep the default of Run, and the
// list must not be longer than mWidths, since each entry given is copied.
StreamRun MakeRun(bool quantized, uint32_t code, float scale, std::vector<uint32_t> widths, std::vector<Element> elements)
{
    StreamRun run;
    run.mbQuantizedScale = quantized;
    run.mScaleCode = code;
    run.mScale = scale;
    for (size_t k = 0; k < widths.size(); ++k)
        run.mWidths[k] = widths[k];
    run.mElements = std::move(elements);
    return run;
}

// s, widths and n are sizes in bits: of the scale code, of each component's width field and of the
// run length field. lo and hi are the scales that the lowest and highest code stand for. Tests
// that compare with the writer pass the same numbers to VertexHeader, so the two calls have to
// change together.
Header MakeHeader(uint8_t s, std::vector<uint8_t> widths, uint8_t n, float lo, float hi, std::vector<float> first)
{
    Header h;
    h.mScaleBits = s;
    for (size_t k = 0; k < widths.size(); ++k)
        h.mWidthBits[k] = widths[k];
    h.mRunLengthBits = n;
    h.mMinScale = lo;
    h.mMaxScale = hi;
    for (size_t k = 0; k < first.size(); ++k)
        h.mFirst[k] = first[k];
    return h;
}

TEST(CompressedStreamDecode, PositionsRepeatCrossWordsAndTakeExactScales)
{
    // Run 1: the largest 32-bit code (exactly hi), a 32-bit x field crossing into the next word,
    // y of width 0 (no width field at all). Run 2 holds nothing. Run 3 the smallest code (lo).
    Fields f;
    // In order: quantized flag, scale code, width of x, width of z, run length 2. These 48 bits
    // and the two element flags after them put the x delta at bit 50, so it spans the word
    // boundary at bit 64.
    f(1, 1)(0xFFFFFFFF, 32)(32, 6)(3, 6)(2, 3);
    f(1, 1);
    f(0, 1)(0xFFFFFFFF, 32)(5, 3);
    // A leading 0 says that the scale follows as a plain float, not as a code. The widths and the
    // length are still present, though they are 0.
    f(0, 1).Float(1.5f)(0, 6)(0, 6)(0, 3);
    f(1, 1)(0, 32)(1, 6)(2, 6)(2, 3);
    // Code 1 of width 1 is +0.5 and code 0 of width 2 is -0.5, so x becomes 5.5 and z drops by
    // 0.5. The next element undoes both steps.
    f(0, 1)(1, 1)(0, 2);
    f(0, 1)(0, 1)(3, 2);
    const Bytes stream = meshtest::Stream(meshtest::VertexHeader({32, 6, 0, 6, 3}, 0.5f, 4.0f, {1, 2, 3}), f);

    const Header h = MakeHeader(32, {6, 0, 6}, 3, 0.5f, 4.0f, {1, 2, 3});
    const std::vector<StreamRun> runs = {
        MakeRun(true, 0xFFFFFFFF, 0, {32, 0, 3}, {{1, {}}, {0, {0xFFFFFFFF, 0, 5}}}),
        MakeRun(false, 0, 1.5f, {0, 0, 0}, {}),
        MakeRun(true, 0, 0, {1, 0, 2}, {{0, {1, 0, 0}}, {0, {0, 0, 3}}}),
    };
    EXPECT_EQ(Write(CompressedStreamForm::kPositions, h, runs), stream);

    // Stride 16 leaves four spare bytes after each 12-byte position, so the decoder has to advance
    // by the stride and not by the element size.
    const meshtest::Decoded d = meshtest::Decode(CompressedStreamForm::kPositions, stream, 5, 16);
    ASSERT_TRUE(d.mbOk);
    const float z2 = 3.0f + Delta(5, 3, 4.0f);
    const float expected[5][3] = {{1, 2, 3}, {1, 2, 3}, {5, 2, z2}, {5.5f, 2, z2 - 0.5f}, {5.0f, 2, z2}};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(d.At(i, k), expected[i][k]) << i << "," << k;
    EXPECT_TRUE(d.GuardIntact());
}

TEST(CompressedStreamDecode, UnitVectorsFollowTheirReferencesOrTheElementBefore)
{
    // Two angles per vertex. The pairs of vertices 0 and 2 play no part in the expected values:
    // vertex 0 comes from the header, and vertex 2 is stored relative to the element before it.
    const float references[8] = {0, 0, 2.0f, 0.7f, 0, 0, -1.25f, 2.5f};
    const ReferenceAngles refs{references, 4};
    Fields f;
    f(1, 1)(3, 2)(0, 3)(0, 3)(1, 2);
    // With both widths 0 this one bit is the whole element: mode 0, start from the reference of
    // vertex 1.
    f(0, 1);
    f(1, 1)(1, 2)(4, 3)(2, 3)(2, 2);
    // Mode 1 adds its deltas to the angles of the element before, here 2.0 and 0.7. The next
    // element is back in mode 0 and starts from its own reference, -1.25 and 2.5, where codes 0
    // and 3 are the two ends, -s and +s.
    f(1, 1)(9, 4)(1, 2);
    f(0, 1)(0, 4)(3, 2);
    const Bytes stream = meshtest::Stream(meshtest::VertexHeader({2, 3, 3, 2}, 0.1f, 0.3f, {0.5f, 1.0f}), f);
    const std::vector<StreamRun> runs = {MakeRun(true, 3, 0, {0, 0}, {{0, {}}}),
                                   MakeRun(true, 1, 0, {4, 2}, {{1, {9, 1}}, {0, {0, 3}}})};
    EXPECT_EQ(Write(CompressedStreamForm::kUnitVectors, MakeHeader(2, {3, 3}, 2, 0.1f, 0.3f, {0.5f, 1.0f}), runs),
              stream);

    const meshtest::Decoded d = meshtest::Decode(CompressedStreamForm::kUnitVectors, stream, 4, 12, &refs);
    ASSERT_TRUE(d.mbOk);
    // Code 1 of 2 bits lies a third of the way from 0.1 to 0.3, at about 0.1667. The expected
    // vectors are built from this result, so the next line first pins it to the formula.
    const float s = DequantizeScale(1, 2, 0.1f, 0.3f);
    EXPECT_EQ(s, 0.1f + (0.3f - 0.1f) * 1.0f / 3.0f);
    const Vector3 expected[4] = {
        SphericalToVector3(0.5f, 1.0f),
        // Mode 0 with zero deltas: the reference vector exactly.
        SphericalToVector3(2.0f, 0.7f),
        SphericalToVector3(2.0f + Delta(9, 4, s), 0.7f + Delta(1, 2, s)),
        SphericalToVector3(-1.25f + Delta(0, 4, s), 2.5f + Delta(3, 2, s)),
    };
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(d.At(i, k), expected[i][k]) << i << "," << k;
    EXPECT_TRUE(d.GuardIntact());
}

TEST(CompressedStreamDecode, TexCoordsHaveNoFlagAndAZeroLengthRunIsFollowedAtOnce)
{
    // An element here is its deltas alone, so the two 20-bit u codes stand back to back. Width 0
    // keeps v at -1 through the first run. The runs below give mode 0 because this form has no bit
    // to store it in.
    Fields f;
    f(1, 1)(15, 4)(20, 5)(0, 5)(2, 3);
    f(0xABCDE, 20);
    f(0x12345, 20);
    // Length 0 means that the next bit is already the flag of the third run. A decoder that read
    // an element before testing the length would lose its place here.
    f(0, 1).Float(3.0f)(0, 5)(0, 5)(0, 3);
    f(1, 1)(0, 4)(3, 5)(2, 5)(1, 3);
    f(6, 3)(1, 2);
    const Bytes stream = meshtest::Stream(meshtest::VertexHeader({4, 5, 5, 3}, 0.5f, 2.0f, {0.25f, -1.0f}), f);
    const std::vector<StreamRun> runs = {MakeRun(true, 15, 0, {20, 0}, {{0, {0xABCDE}}, {0, {0x12345}}}),
                                   MakeRun(false, 0, 3.0f, {0, 0}, {}), MakeRun(true, 0, 0, {3, 2}, {{0, {6, 1}}})};
    EXPECT_EQ(Write(CompressedStreamForm::kTexCoords, MakeHeader(4, {5, 5}, 3, 0.5f, 2.0f, {0.25f, -1.0f}), runs),
              stream);

    const meshtest::Decoded d = meshtest::Decode(CompressedStreamForm::kTexCoords, stream, 4, 8);
    ASSERT_TRUE(d.mbOk);
    const float u1 = 0.25f + Delta(0xABCDE, 20, 2.0f);
    const float u2 = u1 + Delta(0x12345, 20, 2.0f);
    // Code 15 of 4 bits is the upper scale 2.0 and code 0 the lower one, 0.5. The last element
    // therefore adds -0.5 + 6/7, about 0.357, to u and -0.5 + 1/3, about -0.167, to v.
    const float expected[4][2] = {
        {0.25f, -1.0f}, {u1, -1.0f}, {u2, -1.0f}, {u2 + Delta(6, 3, 0.5f), -1.0f + Delta(1, 2, 0.5f)}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(d.At(i, k), expected[i][k]) << i << "," << k;
    EXPECT_TRUE(d.GuardIntact());
}

TEST(CompressedStreamDecode, BlendWeightsRepeatAndKeepTheirThirdWeight)
{
    // Two weights are stored and the third is 1 minus both. Code 7 of 3 bits picks the scale 0.6,
    // and the single delta, code 3 of 2 bits, is the full +0.6.
    Fields f;
    f(1, 1)(7, 3)(2, 2)(0, 2)(3, 2);
    f(1, 1);
    f(0, 1)(3, 2);
    f(1, 1);
    const Bytes stream = meshtest::Stream(meshtest::VertexHeader({3, 2, 2, 2}, 0.2f, 0.6f, {0.5f, 0.25f}), f);
    const std::vector<StreamRun> runs = {MakeRun(true, 7, 0, {2, 0}, {{1, {}}, {0, {3}}, {1, {}}})};
    EXPECT_EQ(Write(CompressedStreamForm::kBlendWeights, MakeHeader(3, {2, 2}, 2, 0.2f, 0.6f, {0.5f, 0.25f}), runs),
              stream);

    const meshtest::Decoded d = meshtest::Decode(CompressedStreamForm::kBlendWeights, stream, 4, 12);
    ASSERT_TRUE(d.mbOk);
    // The sum is 1.1, so the third weight comes to about -0.35 and must not be clamped. The
    // expected values subtract in a fixed order because the comparison is exact.
    const float w0 = 0.5f + 0.6f;
    const float expected[4][3] = {{0.5f, 0.25f, 1.0f - 0.5f - 0.25f},
                                  {0.5f, 0.25f, 1.0f - 0.5f - 0.25f},
                                  {w0, 0.25f, 1.0f - w0 - 0.25f},
                                  {w0, 0.25f, 1.0f - w0 - 0.25f}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(d.At(i, k), expected[i][k]) << i << "," << k;
}

TEST(CompressedStreamDecode, IndicesOfTheExampleAndTheirBytes)
{
    // 10, 11, 12, 12, 9: first index 10, one run of width 2 holding +1, +1, +0, -3.
    const Bytes stream = {0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x42, 0x90, 0x70};
    // The first index takes two bytes, low byte first, then four bytes give the 3 bytes of bit
    // data. Bits are read from the low end of each byte: the low nibble of 0x42 is width 2, and
    // the next seven bits are length 4. Each element is a sign bit, 1 for minus, and then a
    // magnitude, so the last one, 1 and 3, is -3. Targets of 16 and 32 bits must receive the same
    // values.
    for (int32_t stride : {2, 4}) {
        const meshtest::Decoded d = meshtest::Decode(CompressedStreamForm::kIndices, stream, 5, stride);
        ASSERT_TRUE(d.mbOk);
        const uint32_t expected[5] = {10, 11, 12, 12, 9};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(d.IndexAt(i), expected[i]) << i;
        EXPECT_TRUE(d.GuardIntact());
    }
    // The encoder has to choose this same single run: a different split could decode to the same
    // indices and still fail here.
    const uint16_t indices[5] = {10, 11, 12, 12, 9};
    Bytes encoded;
    ASSERT_TRUE(Encode(CompressedStreamForm::kIndices, {reinterpret_cast<const uint8_t*>(indices), 5, 2}, nullptr,
                       encoded));
    EXPECT_EQ(encoded, stream);
}

TEST(CompressedStreamDecode, IndexRunsOfWidthZeroRepeatAndValuesWrapAt65536)
{
    Fields f;
    f(0, 4)(3, 7)(0, 1)(1, 1)(0, 1); // width 0: the sign alone, the value stays
    // Two steps of +1 from 65535 give 0 and then 1. The target has four bytes per index, so the
    // wrap must come from the decoder's arithmetic and not from cutting the value off when it is
    // stored.
    f(1, 4)(2, 7)(0, 1)(1, 1)(0, 1)(1, 1);
    const Bytes stream = meshtest::Stream({0xFF, 0xFF}, f);
    const meshtest::Decoded d = meshtest::Decode(CompressedStreamForm::kIndices, stream, 6, 4);
    ASSERT_TRUE(d.mbOk);
    const uint32_t expected[6] = {65535, 65535, 65535, 65535, 0, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.IndexAt(i), expected[i]) << i;
}

TEST(CompressedStreamDecode, OneElementIsTheHeaderAlone)
{
    struct Case {
        CompressedStreamForm mForm;
        Bytes mHeader;
        int32_t mStride;
        std::vector<float> mExpected;
    };
    // Angles 0 and 0 point along +z, and weights 0.5 and 0.5 leave 0 for the third, so the last
    // two cases expect three components from two stored values.
    const Case cases[] = {
        {CompressedStreamForm::kPositions, meshtest::VertexHeader({8, 4, 4, 4, 4}, 0, 1, {7, 8, 9}), 12, {7, 8, 9}},
        {CompressedStreamForm::kTexCoords, meshtest::VertexHeader({8, 4, 4, 4}, 0, 1, {0.5f, 0.75f}), 8, {0.5f, 0.75f}},
        {CompressedStreamForm::kBlendWeights, meshtest::VertexHeader({8, 4, 4, 4}, 0, 1, {0.5f, 0.5f}), 12, {0.5f, 0.5f, 0}},
        {CompressedStreamForm::kUnitVectors, meshtest::VertexHeader({8, 4, 4, 4}, 0, 1, {0, 0}), 12, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        // N = 0: nothing more is read.
        const meshtest::Decoded d = meshtest::Decode(c.mForm, meshtest::Stream(c.mHeader, Fields()), 1, c.mStride);
        ASSERT_TRUE(d.mbOk) << FormName(c.mForm);
        for (size_t k = 0; k < c.mExpected.size(); ++k)
            EXPECT_EQ(d.At(0, int(k)), c.mExpected[k]) << FormName(c.mForm);
        EXPECT_TRUE(d.GuardIntact());
    }
    // One index reads the first index and its bit data, however much that is.
    Fields ignored;
    // Read as run fields, these 11 bits are width 15 and length 7 with no elements behind them.
    // Decoding still succeeds, because the first index already meets the count of 1.
    ignored(0x7F, 11);
    const meshtest::Decoded d = meshtest::Decode(CompressedStreamForm::kIndices, meshtest::Stream({42, 0}, ignored), 1, 2);
    ASSERT_TRUE(d.mbOk);
    EXPECT_EQ(d.IndexAt(0), 42u);
}

TEST(CompressedStreamDecode, IndexRunsLongerThanTheCountEndTheDecoding)
{
    // The run announces five steps of +1, but a count of 3 leaves room for two after the first
    // index. The rest is dropped, whereas a position run past the count is an error, as the next
    // test shows.
    Fields f;
    f(1, 4)(5, 7);
    for (int i = 0; i < 5; ++i)
        f(0, 1)(1, 1);
    const meshtest::Decoded d = meshtest::Decode(CompressedStreamForm::kIndices, meshtest::Stream({0, 0}, f), 3, 2);
    ASSERT_TRUE(d.mbOk);
    EXPECT_EQ(d.IndexAt(2), 2u);
    EXPECT_TRUE(d.GuardIntact());
}

TEST(CompressedStreamDecode, DamagedStreamsFailWithOneLineAndStayInsideTheirMemory)
{
    // Width fields of 6 bits hold values up to 63, so the run width of 40 used below fits its
    // field and reaches the decoder as written.
    const Header h = MakeHeader(4, {6, 6, 6}, 3, 0.5f, 1.0f, {0, 0, 0});
    const StreamRun good = MakeRun(true, 3, 0, {5, 5, 5}, {{0, {1, 2, 3}}, {0, {4, 5, 6}}});
    const Bytes healthy = Write(CompressedStreamForm::kPositions, h, {good});
    // The stream is taken by value, so healthy itself stays unchanged. N, the number of bytes of
    // bit data, sits right after the header.
    auto withN = [](Bytes stream, uint32_t n) {
        StoreU32LE(stream.data() + kHeaderBytes[int(CompressedStreamForm::kPositions)], n);
        return stream;
    };
    Header wide = h;
    wide.mWidthBits[1] = 40;
    StreamRun wideRun = good;
    wideRun.mWidths[2] = 40;
    // The header is 25 bytes and N four more, so size - 30 is one byte less than the bit data of
    // healthy. Lowering N along with the cut keeps the two in agreement, and the failure comes
    // from the run itself: it needs 26 + 2 * 16 = 58 bits and 7 bytes hold 56.
    const Bytes cutBits = withN(Bytes(healthy.begin(), healthy.end() - 1), uint32_t(healthy.size() - 30));

    struct Case {
        const char* mName;
        Bytes mStream;
        int32_t mCount;
        const char* mFragment;
    };
    // A null fragment marks the case that must succeed. Counts include the header's element: count
    // 2 leaves one place for a run of 2, and count 4 asks for a second run at element 3, where
    // fewer bits remain than a run header needs.
    const Case cases[] = {
        {"healthy", healthy, 3, nullptr},
        {"a run past the count", healthy, 2, "holds 2 elements, 1 are left"},
        {"N past the end", withN(healthy, uint32_t(healthy.size())), 3, "run past the end of the stream"},
        {"a truncated header", Bytes(healthy.begin(), healthy.begin() + 20), 3, "cut short"},
        {"a header width of 40", Write(CompressedStreamForm::kPositions, wide, {good}), 3, "fields of 40 bits"},
        {"a run width of 40", Write(CompressedStreamForm::kPositions, h, {wideRun}), 3, "deltas of 40 bits"},
        {"bits ending inside a run", cutBits, 3, "ends inside the run"},
        {"bits ending before a run", healthy, 4, "ends inside the header of the run at element 3"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps lines from earlier cases out of the count.
        ConsoleCapture console;
        const meshtest::Decoded d = meshtest::Decode(CompressedStreamForm::kPositions, c.mStream, c.mCount, 12);
        EXPECT_EQ(d.mbOk, c.mFragment == nullptr) << c.mName;
        EXPECT_TRUE(d.GuardIntact()) << c.mName;
        if (c.mFragment == nullptr)
            continue;
        const auto lines = console.Lines();
        // ASSERT leaves the test when no line was written, before lines[0] is read.
        ASSERT_EQ(lines.size(), 1u) << c.mName;
        EXPECT_EQ(lines[0].channel, "Render");
        EXPECT_NE(lines[0].text.find("Compressed positions of \"test\""), std::string::npos) << lines[0].text;
        EXPECT_NE(lines[0].text.find(c.mFragment), std::string::npos) << c.mName << ": " << lines[0].text;
    }
}

TEST(CompressedStreamDecode, TargetsTooSmallAndMissingReferencesAreRefused)
{
    ConsoleCapture console;
    const Bytes positions = meshtest::Stream(meshtest::VertexHeader({8, 4, 4, 4, 4}, 0, 1, {7, 8, 9}), Fields());
    // A position needs 12 bytes and gets a stride of 8. The index target after it has stride 3,
    // which is neither of the index sizes 2 and 4.
    EXPECT_FALSE(meshtest::Decode(CompressedStreamForm::kPositions, positions, 1, 8).mbOk);
    EXPECT_FALSE(meshtest::Decode(CompressedStreamForm::kIndices, {1, 0, 0, 0, 0, 0}, 1, 3).mbOk);
    Fields f;
    // The single element has mode 0 and so needs a reference, which the call does not pass. In
    // mode 1 it would start from the header's angles instead.
    f(1, 1)(0, 2)(0, 3)(0, 3)(1, 2)(0, 1);
    const Bytes unit = meshtest::Stream(meshtest::VertexHeader({2, 3, 3, 2}, 0.1f, 0.3f, {0, 0}), f);
    EXPECT_FALSE(meshtest::Decode(CompressedStreamForm::kUnitVectors, unit, 2, 12).mbOk);
    EXPECT_EQ(console.Count("cannot hold them"), 2u);
    EXPECT_EQ(console.Count("reference angles, which 0 vertices have"), 1u);
    // Without a target the stream is only stepped over.
    const Target none{nullptr, 5, 12};
    // The stream holds one position, not the 5 asked for, and the call still has to succeed.
    EXPECT_TRUE(Decode(CompressedStreamForm::kPositions, positions.data(), positions.size(), none, nullptr, "test"));
}

} // namespace
