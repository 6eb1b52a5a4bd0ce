/*
 * Turns triangle geometry into one reference direction per vertex, stored as a pair of spherical
 * angles. Both entry points run the same walk over the triangle ranges, which checks each index
 * before a callback adds that triangle's face normal or tangent to a sum kept per vertex. A second
 * pass then turns each sum into a unit direction and converts it to angles. The output vector is
 * resized only after the walk has succeeded, so a failed call leaves the caller's angles as they
 * were.
 */
#include "render/buffers/MeshReferenceAngles.h"

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "foundation/FloatBytes.h"
#include "foundation/Spherical.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"

namespace MeshReferenceAngles {

namespace {

using CompressedStream::ElementView;

// what names a value and the count it lies outside of.
bool Report(const char* where, const char* what, int64_t value, int64_t count)
{
    ConsoleLine(0, "Render") << "Reference angles of \"" << (where ? where : "") << "\": " << what << " (" << value
                             << " of " << count << ")";
    return false;
}

bool ReportLayout(const char* where, const char* what)
{
    ConsoleLine(0, "Render") << "Reference angles of \"" << (where ? where : "") << "\": " << what;
    return false;
}

// Only the upper bound is tested, so i must not be negative. Callers pass indices the walk has
// checked or a loop counter from 0.
Vector3 Vector3At(const ElementView& view, int32_t i)
{
    if (i >= view.mCount)
        return {};
    const uint8_t* p = view.mpData + size_t(i) * size_t(view.mStride);
    return {LoadFloatLE(p), LoadFloatLE(p + 4), LoadFloatLE(p + 8)};
}

Vector2 Vector2At(const ElementView& view, int32_t i)
{
    if (i >= view.mCount)
        return {};
    const uint8_t* p = view.mpData + size_t(i) * size_t(view.mStride);
    return {LoadFloatLE(p), LoadFloatLE(p + 4)};
}

// An empty view passes whatever its pointer and stride, because the readers above return zero
// before touching its data. A stride larger than the element is fine, which allows interleaved
// vertices.
bool ViewHolds(const ElementView& view, int32_t elementBytes)
{
    return view.mCount <= 0 || (view.mpData != nullptr && view.mStride >= elementBytes);
}

// Walks every triangle of the ranges, checked against the indices and the vertices.
template <class Visit>
bool ForEachTriangle(const ElementView& positions, const ElementView& indices, const TriangleRange* ranges,
                     int32_t rangeCount, const char* where, Visit visit)
{
    // The index stride must be exactly 2 or 4 because it selects the load below; positions may
    // have any stride from 12 bytes up.
    if (!ViewHolds(positions, 12) || (indices.mCount > 0 && indices.mStride != 2 && indices.mStride != 4) ||
        !ViewHolds(indices, 2))
        return ReportLayout(where, "the positions' or indices' elements are too small to read");
    for (int32_t r = 0; r < rangeCount; ++r) {
        const TriangleRange& range = ranges[r];
        // Worked out in 64 bits: 1,000,000,000 primitives need 3,000,000,000 indices, which would
        // overflow int32_t and could slip past the bounds check.
        const int64_t end = int64_t(range.mStartIndex) + 3 * int64_t(range.mNumPrimitives);
        if (range.mStartIndex < 0 || range.mNumPrimitives < 0 || end > indices.mCount)
            return Report(where, "a triangle set's indices end outside the index buffer", end, indices.mCount);
        for (int64_t i = range.mStartIndex; i < end; i += 3) {
            uint32_t v[3];
            for (int k = 0; k < 3; ++k) {
                const uint8_t* p = indices.mpData + size_t(i + k) * size_t(indices.mStride);
                v[k] = indices.mStride == 2 ? LoadU16LE(p) : LoadU32LE(p);
                // Compared unsigned before the casts below, so a 32-bit index of 0xFFFFFFFF is
                // rejected instead of reaching visit as -1.
                if (v[k] >= uint32_t(positions.mCount))
                    return Report(where, "a triangle names a vertex the positions do not have", v[k], positions.mCount);
            }
            visit(int32_t(v[0]), int32_t(v[1]), int32_t(v[2]));
        }
    }
    return true;
}

void AppendAngles(const Vector3& v, float* out)
{
    NormalToSpherical(v, out[0], out[1]);
}

} // namespace

bool ComputeNormals(const ElementView& positions, const ElementView& indices, const TriangleRange* ranges,
                    int32_t rangeCount, std::vector<float>& angles, const char* where)
{
    const int32_t count = positions.mCount > 0 ? positions.mCount : 0;
    std::vector<Vector3> sums(static_cast<size_t>(count));
    std::vector<int32_t> uses(size_t(count), 0);
    const bool ok = ForEachTriangle(positions, indices, ranges, rangeCount, where, [&](int32_t a, int32_t b, int32_t c) {
        const Vector3 p0 = Vector3At(positions, a);
        // For p0 (0,0,0), p1 (1,0,0) and p2 (0,1,0) this is (-1,0,0) x (0,-1,0) = (0,0,1).
        Vector3 face = Cross(p0 - Vector3At(positions, b), p0 - Vector3At(positions, c));
        // Unit length before summing, so a large triangle counts no more than a small one.
        face.Normalize();
        for (int32_t v : {a, b, c}) {
            sums[size_t(v)] += face;
            ++uses[size_t(v)];
        }
    });
    if (!ok)
        return false;
    angles.resize(2 * size_t(count));
    for (int32_t v = 0; v < count; ++v) {
        Vector3 normal;
        // A vertex in no triangle skips the division by zero and keeps the default vector.
        if (uses[size_t(v)] > 0) {
            normal = sums[size_t(v)] / float(uses[size_t(v)]);
            normal.Normalize();
        }
        AppendAngles(normal, &angles[2 * size_t(v)]);
    }
    return true;
}

bool ComputeTangents(const ElementView& positions, const ElementView& normals, const ElementView& texCoords,
                     const ElementView& indices, const TriangleRange* ranges, int32_t rangeCount,
                     std::vector<float>& angles, const char* where)
{
    // The walk checks only positions and indices, so the other two views are checked here, before
    // the callback reads them.
    if (!ViewHolds(normals, 12) || !ViewHolds(texCoords, 8))
        return ReportLayout(where, "the normals' or texture coordinates' elements are too small to read");
    const int32_t count = positions.mCount > 0 ? positions.mCount : 0;
    std::vector<Vector3> sums(static_cast<size_t>(count));
    const bool ok = ForEachTriangle(positions, indices, ranges, rangeCount, where, [&](int32_t a, int32_t b, int32_t c) {
        const Vector3 p0 = Vector3At(positions, a);
        const Vector3 e1 = Vector3At(positions, b) - p0;
        const Vector3 e2 = Vector3At(positions, c) - p0;
        const Vector2 uv0 = Vector2At(texCoords, a);
        const Vector2 step1 = Vector2At(texCoords, b) - uv0;
        const Vector2 step2 = Vector2At(texCoords, c) - uv0;
        const float r = step1.x * step2.y - step1.y * step2.x;
        // With e1 (1,0,0), e2 (0,1,0), step1 (2,0) and step2 (0,1), r is 2 and the tangent is
        // (0.5,0,0). Collapsed texture coordinates give r = 0, where a factor of 1 avoids dividing
        // by zero.
        const float f = r == 0.0f ? 1.0f : 1.0f / r;
        const Vector3 tangent = (e1 * step2.y - e2 * step1.y) * f;
        for (int32_t v : {a, b, c})
            sums[size_t(v)] += tangent;
    });
    if (!ok)
        return false;
    angles.resize(2 * size_t(count));
    for (int32_t v = 0; v < count; ++v) {
        const Vector3 n = Vector3At(normals, v);
        Vector3 t = sums[size_t(v)];
        // Removes the part of t along n, which takes n to be unit length: n (0,0,1) and t (1,0,1)
        // leave (1,0,0). A missing normal reads as zero and leaves t unchanged.
        t = t - n * Dot(n, t);
        t.Normalize();
        AppendAngles(t, &angles[2 * size_t(v)]);
    }
    return true;
}

} // namespace MeshReferenceAngles
