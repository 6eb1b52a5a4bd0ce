// What a light must reach to light a triangle set: a 6 by 4 wall in z = 0 (x from -3 to 3, y from
// -2 to 2), made of its four corners or of a grid of cells, placed, turned and scaled as an
// object is.
#include "MeshFixture.h"

#include "render/mesh/MeshLightReach.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// MakeWall builds a wall as a mesh with one triangle set, a MeshLightReach is constructed from
// that set and an object's placement, and the tests ask which measure it chose and whether a lamp
// at a given point and reach touches it. The measure may be the set's box, its vertices or its
// bounding sphere, and the tests cover both the choice and the answer. Mesh flags, vertex ranges
// and bounds are changed before the MeshLightReach is constructed.
class MeshLightReachTest : public MeshFixture {
protected:
    // cells by cells/1.5 cells (1 gives the four corners alone).
    void MakeWall(D3DMesh& mesh, int cells)
    {
        // A count of 24 gives 24 by 16 square cells, 0.25 on a side, with 25 x 17 = 425 vertices.
        // A count of 1 would round to no rows at all, so it is raised to one, which leaves the
        // four corners.
        const int across = cells, up = std::max(1, cells * 2 / 3);
        std::vector<float> positions, normals;
        std::vector<uint16_t> indices;
        for (int j = 0; j <= up; ++j)
            for (int i = 0; i <= across; ++i) {
                positions.insert(positions.end(), {-3.0f + 6.0f * float(i) / float(across),
                                                   -2.0f + 4.0f * float(j) / float(up), 0.0f});
                normals.insert(normals.end(), {0.0f, 0.0f, -1.0f});
            }
        for (int j = 0; j < up; ++j)
            for (int i = 0; i < across; ++i) {
                // c is the cell's first corner and n the length of a vertex row. With one cell the
                // triangles are 0, 3, 1 and 0, 2, 3, wound so that both face -z like the normals.
                const int c = j * (across + 1) + i, n = across + 1;
                for (int k : {c, c + n + 1, c + 1, c, c + n, c + n + 1})
                    indices.push_back(uint16_t(k));
            }
        const int32_t count = int32_t(positions.size() / 3);
        mesh.mName = "wall";
        ASSERT_TRUE(MeshBuilder::SetIndices(mesh, indices.data(), int32_t(indices.size()), false));
        ASSERT_TRUE(MeshBuilder::SetStream(mesh, D3DMesh::kStreamPositions, positions.data(), count, 12, false));
        ASSERT_TRUE(MeshBuilder::SetStream(mesh, D3DMesh::kStreamNormals, normals.data(), count, 12, false));
        MeshBuilder::AddTriangleSet(mesh, 0, int32_t(indices.size() / 3));
        // Comes last because the bounds are worked out from the mesh as it stands, and the box and
        // sphere measures depend on them.
        MeshBuilder::ComputeBounds(mesh);
    }
};

// The turned wall stands in the plane x = 0, spans -3 to 3 along z, and faces -x.
const Quaternion kTurned = Quaternion::FromAxisAngle(Vector3(0, 1, 0), 3.14159265f / 2);  // +z becomes +x

TEST_F(MeshLightReachTest, ALightReachesTheWallWhenItsReachMeetsTheBoxOrAVertex)
{
    const Vector3 one(1, 1, 1);
    // The expected answers follow from plain distances. Off the corner the lamp is 0.3 away on
    // each axis, 0.52 in all, just beyond its reach of 0.5. At half size the edge is at 1.5, so a
    // lamp at x = 2.5 is a full unit away.
    const struct {
        const char* mpCase;
        int mCells;
        Quaternion mRotation;
        Vector3 mPlace, mScale;
        // Asks for the distance to the nearest vertex instead of the box. From (0, 0, -1) each
        // corner is sqrt(9 + 4 + 1) = 3.74 away, beyond a reach of 3, while the 24-cell grid has a
        // vertex at the origin, 1 away. On the doubled grid the vertex at (4, 0, 0) is 0.51 from
        // the lamp, within 0.6.
        bool mbAtVertices;
        Vector3 mLight;
        // A reach of 0 lights nothing, even when the lamp lies in the wall itself.
        float mReach;
        bool mbReached;
    } cases[] = {
        // A flat wall's sphere reaches 3.6 in front of it; the wall itself only what touches it.
        {"a small lamp in front of the middle", 1, Quaternion(), Vector3(), one, false, Vector3(0, 0, -1), 0.5f, false},
        {"the same lamp nearer", 1, Quaternion(), Vector3(), one, false, Vector3(0, 0, -0.4f), 0.5f, true},
        {"a small lamp 2.5 in front", 1, Quaternion(), Vector3(), one, false, Vector3(0, 0, -2.5f), 0.5f, false},
        {"beside the wall's edge", 1, Quaternion(), Vector3(), one, false, Vector3(3.4f, 0, 0), 0.5f, true},
        {"off its corner", 1, Quaternion(), Vector3(), one, false, Vector3(3.3f, 2.3f, -0.3f), 0.5f, false},
        {"behind it", 1, Quaternion(), Vector3(), one, false, Vector3(1, 1, 0.3f), 0.5f, true},
        {"no reach at all", 1, Quaternion(), Vector3(), one, false, Vector3(0, 0, 0), 0.0f, false},
        // Moved, turned and scaled as its object is.
        {"placed away from the lamp", 1, Quaternion(), Vector3(10, 0, 0), one, false, Vector3(0, 0, -0.4f), 0.5f,
         false},
        {"placed under the lamp", 1, Quaternion(), Vector3(10, 0, 0), one, false, Vector3(10, 0, -0.4f), 0.5f, true},
        {"turned to face -x", 1, kTurned, Vector3(), one, false, Vector3(-0.4f, 0, 0), 0.5f, true},
        {"a lamp in front of the wall, not once it is turned", 1, kTurned, Vector3(), one, false,
         Vector3(2.5f, 0, -0.3f), 0.5f, false},
        {"twice as large: the lamp is past the edge", 1, Quaternion(), Vector3(), Vector3(2, 2, 2), false,
         Vector3(6.4f, 0, -0.2f), 0.5f, true},
        {"half as large", 1, Quaternion(), Vector3(), Vector3(0.5f, 0.5f, 0.5f), false, Vector3(2.5f, 0, -0.3f), 0.5f,
         false},
        {"mirrored", 1, Quaternion(), Vector3(), Vector3(-1, 1, 1), false, Vector3(-3.3f, 0, -0.3f), 0.5f, true},
        // At the vertices: the corners alone miss a lamp over the middle; a grid holds one under it.
        {"a lamp over the middle, at the corners", 1, Quaternion(), Vector3(), one, true, Vector3(0, 0, -1), 3.0f,
         false},
        {"a lamp over the middle, on a grid", 24, Quaternion(), Vector3(), one, true, Vector3(0, 0, -1), 3.0f, true},
        {"a lamp near a corner, at the corners", 1, Quaternion(), Vector3(), one, true, Vector3(2.8f, 1.8f, -0.5f),
         1.0f, true},
        {"a lamp past the box, on a grid", 24, Quaternion(), Vector3(), one, true, Vector3(0, 0, -3.1f), 3.0f, false},
        {"a grid twice as large", 24, Quaternion(), Vector3(), Vector3(2, 2, 2), true, Vector3(4.1f, 0, -0.5f), 0.6f,
         true},
    };
    for (const auto& c : cases) {
        D3DMesh wall;
        MakeWall(wall, c.mCells);
        const MeshLightReach reach(wall, wall.mTriangleSets[0], c.mRotation, c.mPlace, c.mScale, false,
                                   c.mbAtVertices);
        // The measure is checked as well as the answer, since a case could get the right answer
        // from the wrong measure.
        EXPECT_EQ(reach.GetMeasure(), c.mbAtVertices ? MeshLightReach::Measure::kVertices : MeshLightReach::Measure::kBox)
            << c.mpCase;
        EXPECT_EQ(reach.IsReachedFrom(c.mLight, c.mReach), c.mbReached) << c.mpCase;
    }
}

TEST_F(MeshLightReachTest, AMeshThatMovesOrTurnsToTheCameraIsMeasuredByItsSphere)
{
    // Each round turns on exactly one of the three conditions: a flag on the mesh, a flag on the
    // triangle set, or the constructor argument for facing the camera.
    for (const char* kind : {"skinned", "vertex-animated", "facing the camera"}) {
        D3DMesh wall;
        MakeWall(wall, 1);
        const std::string k = kind;
        wall.mbDeformable = k == "skinned";
        wall.mTriangleSets[0].mbVertexAnimation = k == "vertex-animated";
        // The last argument asks for vertices, yet the sphere is expected: vertices stored at rest
        // say nothing certain about where a moving or camera-facing mesh is drawn.
        const MeshLightReach reach(wall, wall.mTriangleSets[0], Quaternion(), Vector3(), Vector3(1, 1, 1),
                                   k == "facing the camera", true);
        EXPECT_EQ(reach.GetMeasure(), MeshLightReach::Measure::kSphere) << kind;
        // The sphere's radius is half the diagonal, 3.6.
        EXPECT_TRUE(reach.IsReachedFrom(Vector3(0, 0, -3.5f), 0.5f)) << kind;
        // The radius is sqrt(9 + 4) = 3.606, so a lamp with reach 0.5 touches the sphere up to
        // 4.106 away. 3.5 is inside and 4.2 outside. The box measure would have refused the lamp
        // at 3.5 too, as it lies 3.5 from the flat wall.
        EXPECT_FALSE(reach.IsReachedFrom(Vector3(0, 0, -4.2f), 0.5f)) << kind;
    }
}

TEST_F(MeshLightReachTest, AVertexRangeFromTheFileIsReadOnlyWhereTheStreamHoldsIt)
{
    D3DMesh wall;
    MakeWall(wall, 1);
    // A reference, so the ranges and bounds set below change the mesh's own triangle set.
    D3DMesh::TriangleSet& set = wall.mTriangleSets[0];
    // The wall has vertices 0 to 3. The first range is cut down to those, while the other two
    // leave no vertex to measure and fall back to the box instead of reading past the stream.
    const struct {
        int32_t mMin, mMax;
        MeshLightReach::Measure mMeasure;
    } ranges[] = {
        {-5, 1000, MeshLightReach::Measure::kVertices},  // clamped to the four there are
        {3, 1, MeshLightReach::Measure::kBox},           // empty: the box serves
        {100, 200, MeshLightReach::Measure::kBox},
    };
    for (const auto& r : ranges) {
        set.mMinVertIndex = r.mMin;
        set.mMaxVertIndex = r.mMax;
        const MeshLightReach reach(wall, set, Quaternion(), Vector3(), Vector3(1, 1, 1), false, true);
        EXPECT_EQ(reach.GetMeasure(), r.mMeasure) << r.mMin << " to " << r.mMax;
        // The lamp is 0.5 in front of the corner (3, 2, 0) with a reach of 1, so the vertex and
        // box measures agree. This shows that the fallback still answers properly.
        EXPECT_TRUE(reach.IsReachedFrom(Vector3(3, 2, -0.5f), 1.0f)) << r.mMin << " to " << r.mMax;
    }
    // A box that is not a number leaves the sphere, which every light reaches.
    set.mBoundingBox.mMax.x = NAN;
    // The set still has the range 100 to 200 from the last round, so vertices are no help, and
    // with the box unusable only the sphere remains.
    const MeshLightReach unknown(wall, set, Quaternion(), Vector3(), Vector3(1, 1, 1), false, true);
    EXPECT_EQ(unknown.GetMeasure(), MeshLightReach::Measure::kSphere);
    // The lamp is about 100 away with a reach of 0.5 and still counts as reaching. With unknown
    // bounds the answer leans towards lighting the set, so that it does not wrongly go dark.
    EXPECT_TRUE(unknown.IsReachedFrom(Vector3(100, 0, 0), 0.5f));
}

} // namespace
