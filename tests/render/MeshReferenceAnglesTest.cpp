// Reference normals and tangents from a mesh's geometry, and the checks of the indices that
// reach them.
#include "render/buffers/MeshReferenceAngles.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/Spherical.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using CompressedStream::ElementView;

namespace {

// The count is in elements and the last value is the size of one element in bytes: 12 for three
// floats, 8 for two, 2 for a 16-bit index. The view is built on the vector's own memory, so the
// vector has to outlive it.
ElementView View(const std::vector<Vector3>& v)
{
    return {reinterpret_cast<const uint8_t*>(v.data()), int32_t(v.size()), 12};
}
ElementView View(const std::vector<Vector2>& v)
{
    return {reinterpret_cast<const uint8_t*>(v.data()), int32_t(v.size()), 8};
}
ElementView View(const std::vector<uint16_t>& v)
{
    return {reinterpret_cast<const uint8_t*>(v.data()), int32_t(v.size()), 2};
}

// Angles lie in pairs, so vertex 2 has its azimuth at 4 and its polar angle at 5. The expected
// pair goes through NormalToSpherical as well, which means the tests check the direction and not
// the conversion.
void ExpectAngles(const std::vector<float>& angles, int32_t vertex, const Vector3& direction)
{
    float azimuth = 0, polar = 0;
    NormalToSpherical(direction.Normalized(), azimuth, polar);
    EXPECT_NEAR(angles[2 * size_t(vertex)], azimuth, 1e-6f) << vertex;
    EXPECT_NEAR(angles[2 * size_t(vertex) + 1], polar, 1e-6f) << vertex;
}

class MeshReferenceAnglesTest : public ::testing::Test {
protected:
    // NormalToSpherical stops reporting after a number of messages, so that count is cleared on
    // both sides of each test; otherwise an earlier test could use up the fifty that the last one
    // expects.
    void SetUp() override { NormalToSphericalResetMessages(); }
    void TearDown() override { NormalToSphericalResetMessages(); }
    ConsoleCapture mConsole;
};

TEST_F(MeshReferenceAnglesTest, NormalsAverageTheFacesOfEachVertex)
{
    // A roof: the ridge A B is shared by both slopes, C and E each by one; F by none.
    const std::vector<Vector3> positions = {{0, 0, 1}, {1, 0, 1}, {0, 1, 0}, {0, -1, 0}, {1, -1, 0}, {5, 5, 5}};
    // Both ranges start past the two leading 9s, which name no vertex: reading them would make the
    // call fail. Triangle 0 1 2 has the normal (0, 1, 1) and triangle 0 3 1 has (0, -1, 1); their
    // sum (0, 0, 2) gives the ridge its upright normal.
    const std::vector<uint16_t> indices = {9, 9, 0, 1, 2, 0, 3, 1};
    const TriangleRange ranges[] = {{2, 1}, {5, 1}};
    std::vector<float> angles;
    ASSERT_TRUE(MeshReferenceAngles::ComputeNormals(View(positions), View(indices), ranges, 2, angles, "roof"));
    ASSERT_EQ(angles.size(), 12u);
    ExpectAngles(angles, 0, {0, 0, 1});
    ExpectAngles(angles, 1, {0, 0, 1});
    ExpectAngles(angles, 2, {0, 1, 1});
    ExpectAngles(angles, 3, {0, -1, 1});
    // Vertices 4 and 5 are in no triangle. They still get a pair of angles, that of a zero
    // direction, and the empty console shows that a zero normal is not reported as an invalid one.
    ExpectAngles(angles, 4, {0, 0, 0});
    ExpectAngles(angles, 5, {0, 0, 0});
    EXPECT_TRUE(mConsole.Lines().empty());
}

TEST_F(MeshReferenceAnglesTest, TangentsFollowTheTextureAndTurnAwayFromTheNormal)
{
    const std::vector<Vector3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<uint16_t> indices = {0, 1, 2};
    const TriangleRange range{0, 1};
    std::vector<float> angles;

    const std::vector<Vector2> uv = {{0, 0}, {1, 0}, {0, 1}};
    // Two normals for three vertices. Vertex 1 loses the part of its tangent along the normal: (1,
    // 0, 0) minus 0.6 times (0.6, 0, 0.8) leaves (0.64, 0, -0.48).
    const std::vector<Vector3> normals = {{0, 0, 1}, {0.6f, 0, 0.8f}};
    ASSERT_TRUE(MeshReferenceAngles::ComputeTangents(View(positions), View(normals), View(uv), View(indices), &range, 1,
                                                     angles, "tri"));
    ExpectAngles(angles, 0, {1, 0, 0});
    ExpectAngles(angles, 1, {0.64f, 0, -0.48f});
    ExpectAngles(angles, 2, {1, 0, 0}); // no normal: nothing to turn from

    // Texture coordinates without area: the divisor counts as 1.
    const std::vector<Vector2> flat = {{0, 0}, {0, 1}, {0, 2}};
    // The edges (1, 0, 0) and (0, 1, 0) have v steps of 1 and 2 and no u step, so the determinant
    // is 0. With 1 in its place the tangent is 2 times the first edge less the second, (2, -1, 0).
    ASSERT_TRUE(MeshReferenceAngles::ComputeTangents(View(positions), {}, View(flat), View(indices), &range, 1, angles,
                                                     "flat"));
    ExpectAngles(angles, 0, {2, -1, 0});
}

TEST_F(MeshReferenceAnglesTest, IndicesOutsideTheGeometryAreRefused)
{
    const std::vector<Vector3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<uint16_t> indices = {0, 1, 3};
    std::vector<float> angles;
    // A range ends at its start plus three indices a triangle: 0 + 6 is past the 3 indices, while
    // -3 + 3 gives an end of 0 that looks valid, so the start has to be checked too. The range
    // that fits fails on index 3, as the positions stop at 2.
    const TriangleRange past{0, 2}, negative{-3, 1}, fine{0, 1};
    EXPECT_FALSE(MeshReferenceAngles::ComputeNormals(View(positions), View(indices), &fine, 1, angles, "m"));
    EXPECT_FALSE(MeshReferenceAngles::ComputeNormals(View(positions), View(indices), &past, 1, angles, "m"));
    EXPECT_FALSE(MeshReferenceAngles::ComputeTangents(View(positions), {}, {}, View(indices), &negative, 1, angles, "m"));
    EXPECT_EQ(mConsole.Count("names a vertex the positions do not have (3 of 3)"), 1u);
    EXPECT_EQ(mConsole.Count("end outside the index buffer (6 of 3)"), 1u);
    EXPECT_EQ(mConsole.Count("end outside the index buffer (0 of 3)"), 1u);
}

TEST_F(MeshReferenceAnglesTest, InvalidNormalsAreReportedFiftyTimesAtMost)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Vector3> positions(180, Vector3(nan, 0, 0));
    std::vector<uint16_t> indices(180);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t(i);
    // Sixty triangles use all 180 vertices once, so 180 normals are invalid and 50 are reported.
    // The call still succeeds and writes zero angles.
    const TriangleRange range{0, 60};
    std::vector<float> angles;
    ASSERT_TRUE(MeshReferenceAngles::ComputeNormals(View(positions), View(indices), &range, 1, angles, "nan"));
    EXPECT_EQ(mConsole.Count("NormalToSpherical - given invalid normal"), 50u);
    EXPECT_EQ(angles[0], 0.0f);
    EXPECT_EQ(angles[1], 0.0f);
}

} // namespace
