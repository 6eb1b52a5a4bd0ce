// Rotation packing and interpolation, and the box-triangle and oriented-box tests, each against
// a straightforward version written here: packing against the common "smallest three" 32-bit
// code, slerp against a double-precision textbook slerp, box-triangle against the 13-axis
// separating-axis test, oriented boxes against projecting all sixteen corners on 15 axes.
#include "foundation/BoundingBox.h"
#include "foundation/OrientedBox.h"
#include "foundation/Quaternion.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The number of inputs one timed pass goes through. It is a multiple of four, which lets the
// Catmull-Rom benchmark split its list into 256 groups with nothing left over. The input makers
// below are seeded with constants, so both sides of a comparison work on identical values and
// their figures can be set side by side.
constexpr size_t kBatch = 1024;

// Four independent normal draws, scaled to unit length, give rotations spread evenly over all
// orientations; uniform draws from a cube would crowd towards its corners. The same seed gives the
// same list again, which the paired benchmarks rely on.
std::vector<Quaternion> RandomRotations(uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal;
    std::vector<Quaternion> out(kBatch);
    for (Quaternion& q : out) {
        q = Quaternion(normal(random), normal(random), normal(random), normal(random));
        q.Normalize();
    }
    return out;
}

// ---- reference implementations ----

uint32_t SmallestThreePack(const Quaternion& q)
{
    const float c[4] = {q.x, q.y, q.z, q.w};
    int largest = 0;
    // Finds the component of greatest magnitude, keeping the first on a tie. In a unit quaternion
    // it is at least 0.5, and the other three are at most 0.7071 in magnitude, which is the range
    // the 10-bit fields cover.
    for (int i = 1; i < 4; ++i)
        if (std::fabs(c[i]) > std::fabs(c[largest]))
            largest = i;
    // q and -q are the same rotation, so the whole quaternion is flipped when the dropped
    // component is negative. The unpacker takes the positive root for it and would otherwise
    // return a different rotation.
    const float sign = c[largest] < 0 ? -1.0f : 1.0f;
    // The low two bits say which component was dropped; the other three follow in x, y, z, w order
    // at bits 2, 12 and 22, filling the 32 bits exactly.
    uint32_t code = static_cast<uint32_t>(largest);
    int shift = 2;
    for (int i = 0; i < 4; ++i) {
        if (i == largest)
            continue;
        const float v = c[i] * sign * 0.70710678f;  // into [-0.5, 0.5]
        // Maps -0.5 to 0 and 0.5 to 1023. Zero falls on 511.5 and rounds up to 512, so the
        // identity (0, 0, 0, 1) packs as index 3 with three fields of 512, which is 0x80200803.
        code |= static_cast<uint32_t>(std::lround((v + 0.5f) * 1023.0f)) << shift;
        shift += 10;
    }
    return code;
}

// Reverses SmallestThreePack up to rounding and the sign of the whole quaternion. A zero
// component, stored as 512, comes back as about 0.0007.
Quaternion SmallestThreeUnpack(uint32_t code)
{
    const int largest = static_cast<int>(code & 3);
    float c[4];
    float sum = 0;
    int shift = 2;
    for (int i = 0; i < 4; ++i) {
        if (i == largest)
            continue;
        // The shift binds tighter than the mask, so this takes the 10 bits starting at shift. The
        // last factor is the square root of 2, undoing the packer's scaling.
        c[i] = (static_cast<float>(code >> shift & 1023) / 1023.0f - 0.5f) * 1.41421356f;
        sum += c[i] * c[i];
        shift += 10;
    }
    // The unit length gives back the dropped component. For codes made from unit quaternions the
    // three squares add up to about 0.75 at most; the clamp matters for other bit patterns, whose
    // sum can reach 1.5 and would give the root of a negative number.
    c[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
    return {c[0], c[1], c[2], c[3]};
}

// Expects unit quaternions, since the dot product is used directly as the cosine of the angle
// between them.
Quaternion TextbookSlerp(const Quaternion& a, const Quaternion& b, float t)
{
    double d = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
    double sign = 1.0;
    // A negative dot means that b lies on the far side of the sphere. Using -b, the same rotation,
    // takes the shorter arc; the sign is kept aside and put on b's weight once the weights are
    // known.
    if (d < 0) {
        d = -d;
        sign = -1.0;
    }
    double k0 = 1.0 - t;
    double k1 = t;
    // Close to d = 1 the sine in the divisor goes to zero, and rounding can push d above 1, where
    // acos gives NaN. The plain linear weights stay in use there. As an example of the other
    // branch, d = 0.5 and t = 0.3 give theta 1.047 and weights of about 0.773 and 0.357.
    if (d < 0.9995) {
        const double theta = std::acos(d);
        k0 = std::sin((1.0 - t) * theta) / std::sin(theta);
        k1 = std::sin(t * theta) / std::sin(theta);
    }
    k1 *= sign;
    Quaternion r(float(k0 * a.x + k1 * b.x), float(k0 * a.y + k1 * b.y), float(k0 * a.z + k1 * b.z),
                 float(k0 * a.w + k1 * b.w));
    // Linear weights cut the chord and leave the result slightly short of unit length; after the
    // sine weights this only removes rounding error.
    r.Normalize();
    return r;
}

// Box against triangle by the 13 candidate separating axes: the box's 3 face normals, the
// triangle's normal and the 9 cross products of box axes with triangle edges.
bool SatBoxTriangle(const BoundingBox& box, const Vector3& a, const Vector3& b, const Vector3& c)
{
    // Everything is moved so that the box is centred on the origin. Its projection on an axis is
    // then the symmetric interval from -r to r, and one radius describes it.
    const Vector3 centre = box.GetCenter();
    const Vector3 h = box.GetHalfExtents();
    const Vector3 v[3] = {a - centre, b - centre, c - centre};
    const Vector3 edges[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    const Vector3 boxAxes[3] = {Vector3::Right, Vector3::Up, Vector3::Forward};
    Vector3 axes[13];
    int n = 0;
    for (const Vector3& u : boxAxes)
        axes[n++] = u;
    axes[n++] = Cross(edges[0], edges[1]);
    for (const Vector3& u : boxAxes)
        for (const Vector3& e : edges)
            axes[n++] = Cross(u, e);
    for (const Vector3& axis : axes) {
        // A box axis parallel to an edge, or a triangle without area, gives a cross product near
        // zero. Its direction is mostly rounding noise and could report a false gap, so it is
        // skipped.
        if (axis.LengthSquared() < 1e-12f)
            continue;
        const float p0 = Dot(v[0], axis), p1 = Dot(v[1], axis), p2 = Dot(v[2], axis);
        // The axes are not normalised: the radius and the projected vertices both grow with the
        // axis length, so comparing them still holds.
        const float r = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
        // One axis with a gap proves the shapes apart and ends the test. The comparisons are
        // strict, so touching counts as a hit: on the x axis of kBox r is 1, and a triangle lying
        // wholly at x = 1 is not separated there, while one at x = 1.5 is.
        if (std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r)
            return false;
    }
    return true;
}

// Oriented boxes by projecting every corner of both onto the 15 candidate axes.
bool CornerProjectionObb(const BoundingBox& a, const Transform& xfA, const BoundingBox& b, const Transform& xfB)
{
    Vector3 ca[8], cb[8];
    for (int i = 0; i < 8; ++i) {
        ca[i] = xfA.TransformPoint(a.GetCorner(i));
        cb[i] = xfB.TransformPoint(b.GetCorner(i));
    }
    // Directions take the rotation alone; the translation belongs to the corners only.
    const Vector3 axesA[3] = {xfA.mRot * Vector3::Right, xfA.mRot * Vector3::Up, xfA.mRot * Vector3::Forward};
    const Vector3 axesB[3] = {xfB.mRot * Vector3::Right, xfB.mRot * Vector3::Up, xfB.mRot * Vector3::Forward};
    Vector3 axes[15];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        axes[n++] = axesA[i];
        axes[n++] = axesB[i];
    }
    // Edge against edge: nine cross products complete the 15 axes. Boxes with parallel axes make
    // some of these vanish, and the length check below drops them.
    for (const Vector3& u : axesA)
        for (const Vector3& w : axesB)
            axes[n++] = Cross(u, w);
    for (const Vector3& axis : axes) {
        if (axis.LengthSquared() < 1e-12f)
            continue;
        // The starting values lie far outside the few units these scenes span, so the first corner
        // replaces both ends of each interval.
        float minA = 1e30f, maxA = -1e30f, minB = 1e30f, maxB = -1e30f;
        for (int i = 0; i < 8; ++i) {
            const float pa = Dot(ca[i], axis), pb = Dot(cb[i], axis);
            minA = std::min(minA, pa), maxA = std::max(maxA, pa);
            minB = std::min(minB, pb), maxB = std::max(maxB, pb);
        }
        // Intervals that just meet count as overlapping. A pair that intersects gets no early exit
        // and costs up to 15 x 16 = 240 dot products.
        if (maxA < minB || maxB < minA)
            return false;
    }
    return true;
}

// ---- inputs ----

struct Triangle3 {
    Vector3 a, b, c;
};

// Half extents of 1 about the origin, against triangle centres placed up to 3 away along each
// axis, so that both hits and misses occur.
const BoundingBox kBox(Vector3(-1, -1, -1), Vector3(1, 1, 1));

// Triangles of mixed sizes scattered about the box, about a fifth of them touching it.
std::vector<Triangle3> RandomTriangles()
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> place(-3, 3);
    std::uniform_real_distribution<float> size(-2.5f, 2.5f);
    std::vector<Triangle3> out(kBatch);
    for (Triangle3& t : out) {
        const Vector3 centre(place(random), place(random), place(random));
        t.a = centre + Vector3(size(random), size(random), size(random));
        t.b = centre + Vector3(size(random), size(random), size(random));
        t.c = centre + Vector3(size(random), size(random), size(random));
    }
    return out;
}

// The box is given in its own space; the transform carries it into the world.
struct Placed {
    BoundingBox box;
    Transform xf;
};

std::vector<Placed> RandomPlacements()
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> place(-2.5f, 2.5f);
    std::uniform_real_distribution<float> extent(0.2f, 1.2f);
    const std::vector<Quaternion> rotations = RandomRotations(9);
    std::vector<Placed> out(kBatch);
    for (size_t i = 0; i < kBatch; ++i) {
        // The box is symmetric about its local origin, so the translation in the transform is also
        // its centre in the world.
        const Vector3 h(extent(random), extent(random), extent(random));
        out[i].box = BoundingBox(-h, h);
        out[i].xf = Transform(rotations[i], Vector3(place(random), place(random), place(random)));
    }
    return out;
}

// ---- benchmarks ----

void BM_QuaternionCompress32(benchmark::State& state)
{
    std::vector<Quaternion> qs = RandomRotations(1);
    for (auto _ : state)
        for (Quaternion& q : qs)
            benchmark::DoNotOptimize(q.Compress());
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QuaternionCompress32);

void BM_QuaternionDecompress32(benchmark::State& state)
{
    std::vector<uint32_t> codes;
    // The codes are made before the timed loop, so only decoding is measured.
    for (Quaternion q : RandomRotations(1))
        codes.push_back(q.Compress());
    Quaternion out;
    for (auto _ : state)
        for (uint32_t code : codes) {
            out.Decompress(code);
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QuaternionDecompress32);

void BM_QuaternionCompress64(benchmark::State& state)
{
    std::vector<Quaternion> qs = RandomRotations(1);
    for (auto _ : state)
        for (Quaternion& q : qs)
            benchmark::DoNotOptimize(q.Compress64());
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QuaternionCompress64);

void BM_QuaternionDecompress64(benchmark::State& state)
{
    std::vector<uint64_t> codes;
    for (Quaternion q : RandomRotations(1))
        codes.push_back(q.Compress64());
    Quaternion out;
    for (auto _ : state)
        for (uint64_t code : codes) {
            out.Decompress64(code);
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QuaternionDecompress64);

void BM_ReferenceSmallestThreePack(benchmark::State& state)
{
    const std::vector<Quaternion> qs = RandomRotations(1);
    for (auto _ : state)
        for (const Quaternion& q : qs)
            benchmark::DoNotOptimize(SmallestThreePack(q));
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ReferenceSmallestThreePack);

void BM_ReferenceSmallestThreeUnpack(benchmark::State& state)
{
    std::vector<uint32_t> codes;
    // The codes come from the reference packer, because the unpacker reads that bit layout only.
    for (const Quaternion& q : RandomRotations(1))
        codes.push_back(SmallestThreePack(q));
    for (auto _ : state)
        for (uint32_t code : codes)
            benchmark::DoNotOptimize(SmallestThreeUnpack(code));
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ReferenceSmallestThreeUnpack);

void BM_QuaternionSlerp(benchmark::State& state)
{
    // Two unrelated lists: about half the pairs have a negative dot product, so the flip to the
    // shorter arc is exercised as well as the plain case.
    const std::vector<Quaternion> a = RandomRotations(1), b = RandomRotations(2);
    Quaternion out;
    for (auto _ : state)
        for (size_t i = 0; i < kBatch; ++i) {
            Quaternion::Slerp(a[i], b[i], 0.3f, out);
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QuaternionSlerp);

void BM_ReferenceSlerp(benchmark::State& state)
{
    const std::vector<Quaternion> a = RandomRotations(1), b = RandomRotations(2);
    for (auto _ : state)
        for (size_t i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(TextbookSlerp(a[i], b[i], 0.3f));
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ReferenceSlerp);

void BM_QuaternionCatmullRom(benchmark::State& state)
{
    const std::vector<Quaternion> q = RandomRotations(1);
    for (auto _ : state)
        for (size_t i = 0; i + 4 <= kBatch; i += 4)
            benchmark::DoNotOptimize(Quaternion::CatmullRom(&q[i], 0.3f));
    // One item is one call on a group of four keys, so a pass counts 256 items rather than 1024.
    state.SetItemsProcessed(state.iterations() * (kBatch / 4));
}
BENCHMARK(BM_QuaternionCatmullRom);

void BM_BoxTriangle(benchmark::State& state)
{
    const std::vector<Triangle3> tris = RandomTriangles();
    // Summing the results keeps the calls from being optimised away and also feeds the hit rate.
    int64_t hits = 0;
    for (auto _ : state)
        for (const Triangle3& t : tris)
            hits += kBox.IntersectsTriangle(t.a, t.b, t.c);
    state.SetItemsProcessed(state.iterations() * kBatch);
    // The percentage of tests that hit: 205 hits in a pass of 1024 show as about 20. The reference
    // benchmark gets the same triangles, so a different figure there means that the two tests
    // disagree.
    state.counters["hit%"] = 100.0 * hits / (double(state.iterations()) * kBatch);
}
BENCHMARK(BM_BoxTriangle);

void BM_ReferenceBoxTriangle(benchmark::State& state)
{
    const std::vector<Triangle3> tris = RandomTriangles();
    int64_t hits = 0;
    for (auto _ : state)
        for (const Triangle3& t : tris)
            hits += SatBoxTriangle(kBox, t.a, t.b, t.c);
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["hit%"] = 100.0 * hits / (double(state.iterations()) * kBatch);
}
BENCHMARK(BM_ReferenceBoxTriangle);

void BM_OrientedBoxes(benchmark::State& state)
{
    const std::vector<Placed> boxes = RandomPlacements();
    int64_t hits = 0;
    // Neighbours in the list are paired, which makes 1023 tests from 1024 boxes; the item count
    // and the hit rate divide by that number.
    for (auto _ : state)
        for (size_t i = 0; i + 1 < kBatch; ++i)
            hits += OrientedBoxesIntersect(boxes[i].box, boxes[i].xf, boxes[i + 1].box, boxes[i + 1].xf);
    state.SetItemsProcessed(state.iterations() * (kBatch - 1));
    state.counters["hit%"] = 100.0 * hits / (double(state.iterations()) * (kBatch - 1));
}
BENCHMARK(BM_OrientedBoxes);

void BM_ReferenceOrientedBoxes(benchmark::State& state)
{
    const std::vector<Placed> boxes = RandomPlacements();
    int64_t hits = 0;
    // Must walk the same pairs as BM_OrientedBoxes, or neither the times nor the hit rates can be
    // compared.
    for (auto _ : state)
        for (size_t i = 0; i + 1 < kBatch; ++i)
            hits += CornerProjectionObb(boxes[i].box, boxes[i].xf, boxes[i + 1].box, boxes[i + 1].xf);
    state.SetItemsProcessed(state.iterations() * (kBatch - 1));
    state.counters["hit%"] = 100.0 * hits / (double(state.iterations()) * (kBatch - 1));
}
BENCHMARK(BM_ReferenceOrientedBoxes);

}  // namespace
