/*
 * Decides whether a light at a given point, with a given reach, can light one triangle set. The
 * constructor starts from a bounding sphere and moves on to the scaled box, then to single
 * vertices, as far as the mesh's data allows; IsReachedFrom then follows that choice. For the two
 * finer measures the light is brought into the object's frame, tested against the box, and only
 * then against the vertices. Positions are read in place through a kept pointer, so the mesh's
 * position data must stay put while the object is in use.
 */
#include "render/mesh/MeshLightReach.h"

#include "render/buffers/ZarnVertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Uses magnitudes, so a mirroring scale still gives a positive radius: (-3, 1, 2) gives 3.
float Largest(const Vector3& v)
{
    return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

Vector3 Times(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// How far p lies outside [low, high] along one axis.
float Outside(float p, float low, float high)
{
    return p < low ? low - p : p > high ? p - high : 0.0f;
}

} // namespace

// Every early return leaves a usable measure behind, because mMeasure is raised only once the data
// it depends on has been filled in.
MeshLightReach::MeshLightReach(const D3DMesh& mesh, const D3DMesh::TriangleSet& set, const Quaternion& rotation,
                               const Vector3& place, const Vector3& scale, bool facesCamera, bool atVertices)
    : mInverse(rotation.Conjugate()), mPlace(place), mScale(scale)
{
    const Vector3 centre = set.mBoundingBox.GetCenter();
    mSphereCentre = place + rotation * Times(centre, scale);
    // Taking the largest scale factor for all axes keeps the sphere around the box under uneven
    // scaling.
    mSphereRadius = (set.mBoundingBox.mMax - set.mBoundingBox.mMin).Length() * 0.5f * Largest(scale);
    if (mesh.mbDeformable || set.mbVertexAnimation || facesCamera || !set.mBoundingBox.IsValid() ||
        !IsFinite(scale) || !IsFinite(set.mBoundingBox.mMin) || !IsFinite(set.mBoundingBox.mMax))
        return;
    // A negative scale swaps the ends of an axis: 1 to 2 scaled by -1 gives -1 and -2. Sorting
    // them again gives -2 to -1, the order Outside relies on.
    const Vector3 a = Times(set.mBoundingBox.mMin, scale), b = Times(set.mBoundingBox.mMax, scale);
    mScaledBox = BoundingBox(Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
                             Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)));
    mMeasure = Measure::kBox;
    if (!atVertices)
        return;
    // The set's vertex range comes from the mesh file: only the part the stream holds is read.
    const ZarnVertexBuffer* positions = mesh.GetVertexBuffer(D3DMesh::kStreamPositions);
    const uint8_t* bytes = positions != nullptr ? positions->GetElementsForReading() : nullptr;
    if (bytes == nullptr || positions->mVertSize < int32_t(3 * sizeof(float)) || positions->mNumVerts <= 0)
        return;
    // A stored range of 0 to 500 over a stream of 300 vertices becomes 0 to 299. If nothing is
    // left, the box measure stands.
    mFirst = std::max(set.mMinVertIndex, 0);
    mLast = std::min(set.mMaxVertIndex, positions->mNumVerts - 1);
    if (mFirst > mLast)
        return;
    mpPositions = bytes;
    mStride = positions->mVertSize;
    mMeasure = Measure::kVertices;
}

// Undoes the place first and the rotation second, the reverse of how they were applied. The
// conjugate is the inverse only for a unit quaternion, so the rotation must be normalized.
Vector3 MeshLightReach::InFrame(const Vector3& position) const
{
    return mInverse * (position - mPlace);
}

bool MeshLightReach::BoxIsReached(const Vector3& p, float reach) const
{
    const float dx = Outside(p.x, mScaledBox.mMin.x, mScaledBox.mMax.x);
    const float dy = Outside(p.y, mScaledBox.mMin.y, mScaledBox.mMax.y);
    const float dz = Outside(p.z, mScaledBox.mMin.z, mScaledBox.mMax.z);
    // Compares squares to avoid a root. A light outside by 3 and 4 on two axes is at squared
    // distance 25, so a reach of 5 just misses and 6 hits; a light inside the box is at 0.
    return dx * dx + dy * dy + dz * dz < reach * reach;
}

// Scales each vertex as it is read, matching the frame of p, and stops at the first one within
// reach. A light that reaches none costs a pass over the whole range.
bool MeshLightReach::VertexIsReached(const Vector3& p, float reach) const
{
    const float reachSquared = reach * reach;
    for (int32_t i = mFirst; i <= mLast; ++i) {
        float v[3];
        std::memcpy(v, mpPositions + size_t(i) * size_t(mStride), sizeof(v));
        const float dx = v[0] * mScale.x - p.x, dy = v[1] * mScale.y - p.y, dz = v[2] * mScale.z - p.z;
        if (dx * dx + dy * dy + dz * dz < reachSquared)
            return true;
    }
    return false;
}

bool MeshLightReach::IsReachedFrom(const Vector3& position, float reach) const
{
    // The negated test also refuses a NaN reach.
    if (!(reach > 0.0f))
        return false;
    if (mMeasure == Measure::kSphere) {
        // A mesh whose size is unknown is reached by every light.
        if (!std::isfinite(mSphereRadius) || !IsFinite(mSphereCentre))
            return true;
        // Measures to the sphere's surface: at distance 10 with radius 4 the gap is 6, so a reach
        // of 7 hits and 6 does not.
        return Distance(mSphereCentre, position) - mSphereRadius < reach;
    }
    const Vector3 p = InFrame(position);
    // The box holds every vertex, so a light that misses it misses them all.
    if (!BoxIsReached(p, reach))
        return false;
    return mMeasure == Measure::kBox || VertexIsReached(p, reach);
}
