// Packing position streams into 256 octree cells: the error bound, the cells, the packed layout,
// and the buffer operations that decide and apply the packing.
#include "MeshBufferFixture.h"

#include "foundation/Heap.h"
#include "foundation/String.h"
#include "render/buffers/VertexOctree.h"
#include "render/buffers/ZarnVertexBuffer.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace VertexOctree;

// Coordinates lie within extent on either side of zero. A fixed seed repeats the same points on
// each run of a build, so a failure can be reproduced; another standard library may draw different
// ones.
std::vector<Vector3> RandomPoints(int count, float extent, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(-extent, extent);
    std::vector<Vector3> points;
    for (int i = 0; i < count; ++i)
        points.emplace_back(d(random), d(random), d(random));
    return points;
}

float Dist(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The largest distance between a point and what its word decodes to.
float MeasuredError(const std::vector<Vector3>& points, const Result& r)
{
    float worst = 0.0f;
    // The top byte of a word is the index of its cell, and the cell's bounds are needed to decode
    // the rest. Words are taken to be in point order, one for each point.
    for (size_t i = 0; i < points.size(); ++i)
        worst = std::max(worst, Dist(points[i], Decode(r.mWords[i], r.mCells[r.mWords[i] >> 24])));
    return worst;
}

// Codes are cut off, not rounded: 0.5 in 0..1 gives 127.5 and so 127, and 3 in 2..6 gives 0.25 *
// 255 = 63.75 and so 63. Values outside the span clamp to 0 or 255. An empty or reversed span and
// a NaN give 0, which avoids a division by zero and a meaningless conversion to an integer.
TEST(VertexOctree, QuantizationCodesTheSpanAndAnEmptySpanAsZero)
{
    const struct {
        float mValue, mLo, mHi;
        int mCode;
    } cases[] = {
        {0.0f, 0.0f, 1.0f, 0},   {1.0f, 0.0f, 1.0f, 255}, {0.5f, 0.0f, 1.0f, 127},
        {3.0f, 2.0f, 6.0f, 63},  {5.0f, 5.0f, 5.0f, 0},   {5.0f, 6.0f, 5.0f, 0},
        {-1.0f, 0.0f, 1.0f, 0},  {2.0f, 0.0f, 1.0f, 255}, {NAN, 0.0f, 1.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Quantize(c.mValue, c.mLo, c.mHi), c.mCode) << c.mValue << " in " << c.mLo << ".." << c.mHi;
    // Both ends of the span come back exactly, so points on a cell's bounds lose nothing.
    EXPECT_FLOAT_EQ(Dequantize(255, 2.0f, 6.0f), 6.0f);
    EXPECT_FLOAT_EQ(Dequantize(0, 2.0f, 6.0f), 2.0f);
}

TEST(VertexOctree, PointSetsPackWithinTheDisplacementTheyReport)
{
    std::vector<Vector3> coincident(500, Vector3(1.25f, -2.0f, 3.5f));
    for (size_t i = 0; i < coincident.size(); i += 2)
        coincident[i].x += 5e-5f;  // closer than 1e-4: one cluster
    std::vector<Vector3> flat = RandomPoints(2000, 4.0f, 7);
    for (Vector3& p : flat)
        p.y = 0.75f;
    // A 10 by 10 grid in x and y, so all 100 points differ although z takes just three values.
    // With fewer points than cells none has to be merged, hence the tight error limit for this
    // case.
    std::vector<Vector3> few;
    for (int i = 0; i < 100; ++i)
        few.emplace_back(float(i % 10), float(i / 10), 0.5f * float(i % 3));
    const struct {
        const char* mWhat;
        std::vector<Vector3> mPoints;
        size_t mMaxCells;
        float mMaxError;  // metres
    } cases[] = {
        {"random", RandomPoints(5000, 10.0f, 1), 256, 0.5f},
        {"coincident", coincident, 1, 1e-3f},
        {"flat on y", flat, 256, 0.2f},
        {"fewer than 256 distinct", few, 100, 0.01f},
        {"one point", {Vector3(3, 4, 5)}, 1, 0.0f},
    };
    for (const auto& c : cases) {
        const Result r = Pack(c.mPoints.data(), int32_t(c.mPoints.size()));
        // Fatal, because MeasuredError indexes the words by point.
        ASSERT_EQ(r.mWords.size(), c.mPoints.size()) << c.mWhat;
        EXPECT_LE(r.mCells.size(), c.mMaxCells) << c.mWhat;
        // The reported displacement is held to the case's limit first, then the decoded words to
        // the report. The floor of 1e-6 leaves room for float rounding where the report is 0, as
        // for the single point.
        EXPECT_LE(r.mDisplacement, c.mMaxError) << c.mWhat;
        // What the reduction reports bounds what the words decode to (a cell's own rounding
        // stays within it too).
        EXPECT_LE(MeasuredError(c.mPoints, r), std::max(r.mDisplacement, 1e-6f) * 1.0001f) << c.mWhat;
        // A larger index would make decoding read past the cells that exist.
        for (uint32_t w : r.mWords)
            ASSERT_LT(w >> 24, r.mCells.size()) << c.mWhat;
    }
}

TEST(VertexOctree, AFlatCellCodesItsFlatAxisAsZero)
{
    std::vector<Vector3> flat = RandomPoints(3000, 2.0f, 3);
    for (Vector3& p : flat)
        p.z = -1.5f;
    const Result r = Pack(flat.data(), int32_t(flat.size()));
    // With equal bounds the span is empty, so the axis is coded as 0 and decodes to the shared
    // value without loss.
    for (const Cell& cell : r.mCells)
        EXPECT_EQ(cell.mMin.z, cell.mMax.z);
    // Bits 16 to 23 hold the z code, below the cell index in the top byte.
    for (uint32_t w : r.mWords)
        ASSERT_EQ((w >> 16) & 0xFF, 0u);
}

TEST(VertexOctree, ThePackedLayoutHoldsPaddedCellsThenTheWords)
{
    const std::vector<Vector3> points = {Vector3(0, 0, 0), Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3(-1, 0, 2)};
    const Result r = Pack(points.data(), int32_t(points.size()));
    const std::vector<uint8_t> bytes = Serialize(r);
    // The table has its full size however few cells are used: 256 cells of 24 bytes, a minimum and
    // a maximum of three floats each, make 6144. Words therefore start at a fixed offset, and four
    // points take 16 + 6144 = 6160 bytes.
    ASSERT_EQ(bytes.size(), 4 * points.size() + 6144);
    // Records past the cells are zeros.
    for (size_t i = r.mCells.size() * 24; i < 6144; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    float minX = 0;
    std::memcpy(&minX, bytes.data(), 4);
    EXPECT_EQ(minX, r.mCells[0].mMin.x);
    uint32_t word = 0;
    // Skips the table and the first four-byte word to reach the word of point 1.
    std::memcpy(&word, bytes.data() + 6144 + 4, 4);
    EXPECT_EQ(word, r.mWords[1]);
    EXPECT_EQ(r.mWords[1], r.mWords[2]) << "coincident vertices share their cell and codes";

    std::vector<Vector3> decoded;
    ASSERT_TRUE(Unpack(bytes.data(), int64_t(bytes.size()), int32_t(points.size()), decoded));
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_LE(Dist(points[i], decoded[i]), 1e-5f) << i;
    // A stream too short for its vertices is refused.
    EXPECT_FALSE(Unpack(bytes.data(), int64_t(bytes.size()) - 1, int32_t(points.size()), decoded));
    // Even with no vertices the stream must hold the whole cell table, and 100 bytes do not.
    EXPECT_FALSE(Unpack(bytes.data(), 100, 0, decoded));
}

TEST(VertexOctree, PointsThatAreNotNumbersStillPack)
{
    std::vector<Vector3> points = RandomPoints(300, 1.0f, 9);
    // One bad point among 299 good ones. The reported displacement must stay finite, since a NaN
    // would make every ordered comparison with an error limit false.
    points[5] = Vector3(NAN, 0, INFINITY);
    const Result r = Pack(points.data(), int32_t(points.size()));
    EXPECT_EQ(r.mWords.size(), points.size());
    EXPECT_TRUE(std::isfinite(r.mDisplacement));
}

// Builds on the mesh buffer fixture to run the packing through ZarnVertexBuffer, where Pack and
// Unpack above are tested on plain arrays.
class VertexPacking : public MeshBufferFixture {
protected:
    // A position stream of the points, 16-byte elements (position and one more float).
    void Fill(ZarnVertexBuffer& buffer, const std::vector<Vector3>& points)
    {
        // The third argument, 1, makes this a position stream; the tests below use 2 for a stream
        // without positions.
        ASSERT_TRUE(buffer.Create(int32_t(points.size()), 16, 1, 0));
        ASSERT_TRUE(buffer.Lock(0));
        for (size_t i = 0; i < points.size(); ++i) {
            std::memcpy(buffer.mpLockedData + 16 * i, &points[i], 12);
            // A known value behind each position shows whether a rewrite of the 12 position bytes
            // strays into the rest of the element.
            const float marker = 42.0f;
            std::memcpy(buffer.mpLockedData + 16 * i + 12, &marker, 4);
        }
        buffer.Unlock();
    }
    bool RenderLineHolds(const std::string& fragment) const { return RenderLine(fragment); }
};

// The first argument decides the path: -1 refuses outright, 0 accepts without measuring, and a
// positive number is the largest displacement allowed, in millimetres.
TEST_F(VertexPacking, CanCompressRefusesAcceptsOrMeasures)
{
    ZarnVertexBuffer buffer;
    Fill(buffer, RandomPoints(2000, 10.0f, 5));
    EXPECT_FALSE(buffer.CanCompress(-1, String("rock.d3dmesh")));
    EXPECT_TRUE(RenderLineHolds("Can't compress vertex buffer for mesh:rock.d3dmesh forced as UNCOMPRESSED"));
    EXPECT_TRUE(buffer.CanCompress(0, String("rock.d3dmesh")));
    // Has to come before the call with 1000, which writes this very line.
    EXPECT_FALSE(RenderLineHolds("Complete: Maxmimum vertex displacement")) << "0 accepts without building";

    // 1000 mm is a whole metre, which 2000 points spread over 20 metres a side keep to; the limit
    // of 1 mm below is too tight for them.
    EXPECT_TRUE(buffer.CanCompress(1000, String("rock.d3dmesh")));
    EXPECT_TRUE(RenderLineHolds("Complete: Maxmimum vertex displacement = "));
    EXPECT_FALSE(buffer.CanCompress(1, String("rock.d3dmesh")));
    EXPECT_TRUE(RenderLineHolds(
        "Can't compress vertex buffer for mesh: rock.d3dmesh: maxmimum vertex displacement > than max error 1mm"));

    // A small stream is measured, not refused for want of merging.
    ZarnVertexBuffer small;
    Fill(small, {Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 0, 1)});
    EXPECT_TRUE(small.CanCompress(1, String("small.d3dmesh")));

    // Never created, so there is nothing to measure and a positive limit fails. 0 still accepts,
    // as it does not look at the stream.
    ZarnVertexBuffer empty;
    EXPECT_FALSE(empty.CanCompress(5, String("empty.d3dmesh")));
    EXPECT_TRUE(empty.CanCompress(0, String("empty.d3dmesh")));
}

TEST_F(VertexPacking, CompressingLeavesTheDecodedPositionsInTheBuffer)
{
    const std::vector<Vector3> points = RandomPoints(1500, 3.0f, 11);
    ZarnVertexBuffer buffer;
    Fill(buffer, points);
    int32_t size = 0;
    // Returns the packed stream as a heap block that the caller must free, with its length in
    // size, and also rewrites the buffer's positions to what that stream decodes to.
    void* packed = buffer.CompressPositions(size);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(size, int32_t(4 * points.size() + 6144));
    std::vector<Vector3> decoded;
    ASSERT_TRUE(Unpack(static_cast<const uint8_t*>(packed), size, int32_t(points.size()), decoded));
    ASSERT_TRUE(buffer.Lock(0));
    for (size_t i = 0; i < points.size(); ++i) {
        Vector3 held;
        float marker = 0;
        std::memcpy(&held, buffer.mpLockedData + 16 * i, 12);
        std::memcpy(&marker, buffer.mpLockedData + 16 * i + 12, 4);
        // Exact equality is right here: the buffer must hold the decoded values themselves, not
        // the original points or something close to them.
        ASSERT_EQ(held, decoded[i]) << i;
        ASSERT_EQ(marker, 42.0f) << "only the position is rewritten";
    }
    buffer.Unlock();
    GetHeap().Free(packed);

    // Too short a stream leaves the buffer alone.
    std::vector<uint8_t> shortStream(6144, 0);
    // 6144 bytes hold the cell table but no words, while 1500 vertices need 6000 bytes more.
    EXPECT_FALSE(buffer.UnpackPositions(shortStream.data(), int64_t(shortStream.size())));
    ZarnVertexBuffer noPositions;
    ASSERT_TRUE(noPositions.Create(4, 8, 2, 0));
    // On failure size is reset as well: it still held 12144 from the call above, so the 0 must
    // have been written by this one.
    EXPECT_EQ(noPositions.CompressPositions(size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(VertexPacking, PackedSizesFollowTheStreamKind)
{
    // Flagged positions take 4 bytes each plus the table, but only where that is smaller: 1000
    // vertices need 10144 bytes instead of 12000, while 100 would need 6544 and stay at 1200.
    // Types 2 and 4 pack to 2 bytes a vertex and type 3 to 4 bytes. Type 5 and unflagged streams
    // keep their full size.
    const struct {
        int32_t mType, mVerts, mVertSize;
        bool mbFlagged;
        int64_t mSize;
    } cases[] = {
        {1, 1000, 12, true, 4 * 1000 + 6144}, {1, 100, 12, true, 1200}, {2, 100, 8, true, 200},
        {4, 100, 16, true, 200},              {3, 100, 12, true, 400},  {5, 100, 12, true, 1200},
        {1, 1000, 12, false, 12000},
    };
    for (const auto& c : cases) {
        ZarnVertexBuffer buffer;
        // The fields are set directly, without Create, because the size follows from them alone
        // and needs no vertex data.
        buffer.mType = c.mType;
        buffer.mNumVerts = c.mVerts;
        buffer.mVertSize = c.mVertSize;
        buffer.mFlags.mFlags = c.mbFlagged ? ZarnVertexBuffer::kCompressed : 0;
        EXPECT_EQ(buffer.GetPackedSize(), c.mSize) << "type " << c.mType << ", " << c.mVerts << " vertices";
    }
}

}  // namespace
