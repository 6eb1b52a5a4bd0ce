// The box-triangle and oriented-box tests against plain separating-axis versions over many
// random cases: any disagreement is a wrong answer in one of them (touching cases, where the
// two may differ, have no weight in random input).
#include "foundation/BoundingBox.h"
#include "foundation/OrientedBox.h"

#include "MathExpect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Projects both point sets onto the axis and answers whether the two ranges leave a gap. The
// comparisons are strict, so ranges that only touch do not separate. The axis needs no
// normalising, since its length scales both ranges alike.
bool Separates(const Vector3& axis, const Vector3* a, int na, const Vector3* b, int nb)
{
    // Parallel edges have a cross product near zero, on which all points project to almost the
    // same value and rounding could fake a gap. An axis shorter than about 1e-5 therefore counts
    // as not separating, and the others decide.
    if (axis.LengthSquared() < 1e-10f)
        return false;
    float minA = 1e30f, maxA = -1e30f, minB = 1e30f, maxB = -1e30f;
    for (int i = 0; i < na; ++i)
        minA = std::min(minA, Dot(a[i], axis)), maxA = std::max(maxA, Dot(a[i], axis));
    for (int i = 0; i < nb; ++i)
        minB = std::min(minB, Dot(b[i], axis)), maxB = std::max(maxB, Dot(b[i], axis));
    return maxA < minB || maxB < minA;
}

// Two convex shapes are apart exactly when one of a finite set of axes separates them. For a box
// and a triangle there are 13: the triangle's normal, the box's three face normals, and the nine
// cross products of a box axis with a triangle edge.
bool SatBoxTriangle(const BoundingBox& box, const Vector3 t[3])
{
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = box.GetCorner(i);
    const Vector3 axes[3] = {Vector3::Right, Vector3::Up, Vector3::Forward};
    const Vector3 edges[3] = {t[1] - t[0], t[2] - t[1], t[0] - t[2]};
    if (Separates(Cross(edges[0], edges[1]), corners, 8, t, 3))
        return false;
    for (const Vector3& u : axes) {
        if (Separates(u, corners, 8, t, 3))
            return false;
        for (const Vector3& e : edges)
            if (Separates(Cross(u, e), corners, 8, t, 3))
                return false;
    }
    return true;
}

// Moves the corners of both boxes into one common space and tries 15 axes: three face normals of
// each box, and nine cross products of an axis of one with an axis of the other. The axes take
// only the rotation, since a shift does not change a direction.
bool SatOrientedBoxes(const BoundingBox& a, const Transform& xfA, const BoundingBox& b, const Transform& xfB)
{
    Vector3 ca[8], cb[8];
    for (int i = 0; i < 8; ++i) {
        ca[i] = xfA.TransformPoint(a.GetCorner(i));
        cb[i] = xfB.TransformPoint(b.GetCorner(i));
    }
    const Vector3 units[3] = {Vector3::Right, Vector3::Up, Vector3::Forward};
    for (const Vector3& u : units) {
        if (Separates(xfA.mRot * u, ca, 8, cb, 8) || Separates(xfB.mRot * u, ca, 8, cb, 8))
            return false;
        for (const Vector3& w : units)
            if (Separates(Cross(xfA.mRot * u, xfB.mRot * w), ca, 8, cb, 8))
                return false;
    }
    return true;
}

}  // namespace

TEST(IntersectionCrossCheck, BoxTriangleAgreesWithSeparatingAxes)
{
    // A fixed seed repeats the same cases on every run of one build, so the case number in a
    // failure is enough to find the input again.
    std::mt19937 random(21);
    std::uniform_real_distribution<float> place(-3, 3);
    std::uniform_real_distribution<float> size(-3, 3);
    std::uniform_real_distribution<float> extent(0.0f, 1.5f);
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        // Every tenth box is flat on one axis, as walk-box floors are.
        Vector3 h(extent(random), extent(random), extent(random));
        // The flattened axis cycles as i grows: case 0 takes axis 0, case 10 takes 10 % 3 = 1,
        // case 20 takes 2, and case 30 is back at 0.
        if (i % 10 == 0)
            h[i % 3] = 0.0f;
        const Vector3 centre(place(random) * 0.3f, place(random) * 0.3f, place(random) * 0.3f);
        const BoundingBox box(centre - h, centre + h);
        const Vector3 at(place(random), place(random), place(random));
        const Vector3 t[3] = {at + Vector3(size(random), size(random), size(random)),
                              at + Vector3(size(random), size(random), size(random)),
                              at + Vector3(size(random), size(random), size(random))};
        const bool expected = SatBoxTriangle(box, t);
        hits += expected;
        ASSERT_EQ(box.IntersectsTriangle(t[0], t[1], t[2]), expected)
            << "case " << i << ": box " << box.mMin << " - " << box.mMax << ", triangle " << t[0] << ' ' << t[1]
            << ' ' << t[2];
    }
    // Guards the test itself: hits and misses must each make up more than a tenth of the 20000
    // cases, or agreement would say little about the rarer answer.
    EXPECT_GT(hits, 2000);
    EXPECT_LT(hits, 18000);
}

TEST(IntersectionCrossCheck, OrientedBoxesAgreeWithSeparatingAxes)
{
    std::mt19937 random(22);
    std::uniform_real_distribution<float> place(-1.5f, 1.5f);
    std::uniform_real_distribution<float> corner(-1.5f, 1.5f);
    std::normal_distribution<float> normal;
    auto randomBox = [&] {
        BoundingBox box;
        box.SetPoint(Vector3(corner(random), corner(random), corner(random)));
        box.Extend(Vector3(corner(random), corner(random), corner(random)));  // off-centre boxes too
        return box;
    };
    auto randomPlacement = [&] {
        // Four normal draws scaled to unit length give rotations spread evenly over all
        // orientations; uniform draws would favour some.
        Quaternion q(normal(random), normal(random), normal(random), normal(random));
        q.Normalize();
        return Transform(q, Vector3(place(random), place(random), place(random)));
    };
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        const BoundingBox a = randomBox(), b = randomBox();
        const Transform xfA = randomPlacement(), xfB = randomPlacement();
        const bool expected = SatOrientedBoxes(a, xfA, b, xfB);
        hits += expected;
        ASSERT_EQ(OrientedBoxesIntersect(a, xfA, b, xfB), expected) << "case " << i;
    }
    EXPECT_GT(hits, 2000);
    EXPECT_LT(hits, 18000);
}
