// What the floor answers: points on (shrunk) triangles, nearest walkable points, and switching
// triangles on and off.
#include "navigation/WalkBoxes.h"

#include "foundation/BoundingBox.h"
#include "foundation/Quaternion.h"
#include "foundation/Segment.h"

#include <cfloat>
#include <cmath>

namespace {

// A point this close to a triangle's nearest point lies on it.
constexpr float kOnTriangle = 0.00001f;

// mNormal is an index into the shared mNormals list, which Update() clears and refills, so the
// reference must not be kept across a rebuild.
const Vector3& Normal(const WalkBoxes& boxes, int tri) { return boxes.mNormals[boxes.mTris[tri].mNormal]; }

const Vector3& Corner(const WalkBoxes& boxes, int tri, int corner)
{
    return boxes.mVerts[boxes.mTris[tri].mVerts[corner]].mPos;
}

// Moves p along the normal by its signed height over the plane through corner 0. This needs a unit
// normal; with another length the result would miss the plane.
Vector3 ProjectOntoPlane(const WalkBoxes& boxes, int tri, const Vector3& p)
{
    const Vector3& n = Normal(boxes, tri);
    return p - n * (Dot(n, p) - Dot(n, Corner(boxes, tri, 0)));
}

// Where the line through p along dir meets the triangle's plane; false when it runs along it.
bool PlaneHit(const WalkBoxes& boxes, int tri, const Vector3& p, const Vector3& dir, Vector3& out)
{
    // The ratio below cancels the length of dir, so dir need not be a unit vector. With normal (0,
    // 1, 0), a plane at y = 1, p.y = 5 and dir (0, -1, 0), across is -1 and the ratio is -4, which
    // puts out at y = 1. Planes behind p are met too; callers that care about the side must check
    // it.
    const Vector3& n = Normal(boxes, tri);
    const float across = Dot(n, dir);
    if (across == 0.0f)
        return false;
    out = p - dir * ((Dot(n, p) - Dot(n, Corner(boxes, tri, 0))) / across);
    return true;
}

bool IsUsableRadius(float radius)
{
    // A NaN radius fails this comparison and is refused, while a negative one within the limit
    // passes.
    return std::fabs(radius) <= WalkBoxes::kMaxCoordinate;
}

// The answer goes out only when it is finite; otherwise the question counts as unanswered.
bool Answer(Vector3& out, const Vector3& value, bool found)
{
    if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z))
        return false;
    // Written even when found is false, so a caller can use the nearest point although the return
    // value says the question was not met exactly.
    out = value;
    return found;
}

} // namespace

// Uses the offset direction and scale that Update() stored per corner. At a 60 degree corner
// between two boundary edges the scale is 1 / sin(30°) = 2, so a radius of 0.5 moves the corner by
// 1, which leaves it 0.5 from both edges. Radius 0 gives the plain corner.
Vector3 WalkBoxes::GetShrunkCorner(int tri, int corner, float radius) const
{
    const Tri& t = mTris[tri];
    return Corner(*this, tri, corner) + mNormals[t.mVertOffsets[corner]] * t.mVertScales[corner] * radius;
}

// The point is first projected onto the plane, so its height over the triangle plays no part.
// Without outNearest the result says whether it lies inside the shrunk edges. With outNearest the
// result is true for every triangle not marked bad, and the caller must compare distances to learn
// whether the point was inside.
bool WalkBoxes::PointInTri(int tri, const Vector3& point, float radius, Vector3* outNearest) const
{
    if (mTris[tri].mFlags.Test(kTriBad))
        return false;
    const Vector3& n = Normal(*this, tri);
    const Vector3 onPlane = ProjectOntoPlane(*this, tri, point);
    const Vector3 shrunk[3] = {GetShrunkCorner(tri, 0, radius), GetShrunkCorner(tri, 1, radius),
                               GetShrunkCorner(tri, 2, radius)};
    bool outside = false;
    Vector3 nearest = onPlane;
    float nearestDistance = FLT_MAX;
    for (int k = 0; k < 3; ++k) {
        const Vector3& a = shrunk[k];
        const Vector3& b = shrunk[(k + 1) % 3];
        // Signed distance from the edge line times the edge's length; positive inside.
        if (Dot(n, Cross(b - a, onPlane - a)) >= -0.00001f)
            continue;
        if (outNearest == nullptr)
            return false;
        const Vector3 candidate = ClosestPointOnSegment(a, b, onPlane);
        const float distance = DistanceSquared(candidate, onPlane);
        // Near a corner the point can be outside two edges at once, so the closer of their
        // candidates wins. The first candidate is taken whatever its distance.
        if (!outside || distance < nearestDistance) {
            nearest = candidate;
            nearestDistance = distance;
        }
        outside = true;
    }
    if (outNearest != nullptr)
        *outNearest = nearest;
    return true;
}

// Returns the lowest matching index. Disabled triangles are found too, so callers that need an
// enabled one test the flag themselves.
int WalkBoxes::FindTri(const Vector3& point) const
{
    for (int t = 0; t < mTris.GetSize(); ++t)
        if (PointInTri(t, point, 0.0f))
            return t;
    return -1;
}

// Breadth-first walk over the neighbour links made by Update(). The start triangle is included
// even when it is excluded itself; excluded triangles met later are neither added nor crossed.
std::vector<int> WalkBoxes::GetReachableTris(int tri) const
{
    const int triCount = mTris.GetSize();
    std::vector<int> reached;
    if (tri < 0 || tri >= triCount)
        return reached;
    std::vector<bool> seen(size_t(triCount), false);
    seen[size_t(tri)] = true;
    reached.push_back(tri);
    // The list of results is also the queue. It is walked by index because push_back may move its
    // storage.
    for (size_t next = 0; next < reached.size(); ++next) {
        for (const Edge& edge : mTris[reached[next]].mEdgeInfo) {
            const int n = edge.mEdgeDest;
            if ((edge.mRuntimeWord & kEdgeHasNeighbour) == 0 || n < 0 || n >= triCount || seen[size_t(n)] ||
                (mTris[n].mFlags.mFlags & kTriExcluded) != 0)
                continue;
            seen[size_t(n)] = true;
            reached.push_back(n);
        }
    }
    return reached;
}

// Looks straight up and down from pos. True means a triangle was met within kOnTriangle; false can
// still leave the nearest point in out, or pos itself when no triangle qualified.
bool WalkBoxes::GetNearestPoint(const Vector3& pos, float radius, Vector3& out, bool includeDisabled,
                                float band) const
{
    if (mTris.GetSize() == 0 || !IsUsablePosition(pos) || !IsUsableRadius(radius))
        return false;
    // The start is raised by band and the callee subtracts it again, so heights are compared with
    // pos.y. With pos.y = 2 and band = 0.5, hits from 1.5 to 2.5 count. This path uses radius 0
    // and skips excluded triangles.
    if (band != -1.0f)
        return GetNearestPointAlong(pos + Vector3(0.0f, band, 0.0f), Vector3::Down, 0.0f, out, false, band);
    Vector3 best = pos;
    bool found = false;
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if (!includeDisabled && (mTris[t].mFlags.mFlags & kTriExcluded) != 0)
            continue;
        Vector3 below;
        Vector3 nearest;
        if (!PlaneHit(*this, t, pos, Vector3::Down, below) || !PointInTri(t, below, radius, &nearest))
            continue;
        const float distance = Distance(nearest, below);
        if (distance < kOnTriangle)
            return Answer(out, nearest, true);
        if (!found || Distance(below, best) > distance) {
            best = nearest;
            found = true;
        }
    }
    return Answer(out, best, false);
}

bool WalkBoxes::GetNearestPointAlong(const Vector3& point, const Vector3& dir, float radius, Vector3& out,
                                     bool includeDisabled, float band) const
{
    if (mTris.GetSize() == 0 || !IsUsablePosition(point) || !IsUsablePosition(dir) || dir == Vector3(0.0f, 0.0f, 0.0f) ||
        !IsUsableRadius(radius))
        return false;
    // Every triangle, the first included, is measured the same way; none found leaves the point.
    Vector3 best = point;
    float bestDistance = FLT_MAX;
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if (!includeDisabled && (mTris[t].mFlags.mFlags & kTriExcluded) != 0)
            continue;
        Vector3 hit;
        Vector3 nearest;
        if (!PlaneHit(*this, t, point, dir, hit) || !PointInTri(t, hit, radius, &nearest))
            continue;
        // A hit outside the band keeps FLT_MAX, which can never be less than bestDistance, so that
        // triangle is passed over. Inside the band only the horizontal distance counts.
        float distance = FLT_MAX;
        if (band == -1.0f)
            distance = Distance(nearest, hit);
        else if (std::fabs((point.y - band) - hit.y) <= band)
            distance = std::sqrt((nearest.x - hit.x) * (nearest.x - hit.x) + (nearest.z - hit.z) * (nearest.z - hit.z));
        if (distance < kOnTriangle)
            return Answer(out, nearest, true);
        if (distance < bestDistance) {
            best = nearest;
            bestDistance = distance;
        }
    }
    return Answer(out, best, false);
}

// Unlike the nearest-point queries, this returns true for a point merely close to the ray's hit,
// once some plane is met ahead of the eye.
bool WalkBoxes::GetClickPoint(const Vector3& eye, const Vector3& ray, Vector3& out) const
{
    if (mTris.GetSize() == 0 || !IsUsablePosition(eye) || !IsUsablePosition(ray) || ray.LengthSquared() == 0.0f)
        return false;
    Vector3 best;
    float bestDistance = FLT_MAX;
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if ((mTris[t].mFlags.mFlags & kTriExcluded) != 0)
            continue;
        Vector3 hit;
        Vector3 nearest;
        // A plane met behind the eye says nothing of where the click points.
        if (!PlaneHit(*this, t, eye, ray, hit) || Dot(hit - eye, ray) <= 0.0f || !PointInTri(t, hit, 0.0f, &nearest))
            continue;
        const float distance = Distance(nearest, hit);
        if (distance < kOnTriangle)
            return Answer(out, nearest, true);
        if (distance < bestDistance) {
            best = nearest;
            bestDistance = distance;
        }
    }
    if (bestDistance < FLT_MAX)
        return Answer(out, best, true);

    // Above the horizon: the floor is cut by the upright plane through the ray, and the cut's
    // point farthest ahead is where the player means to go.
    const Vector3 heading = ray - Vector3::Up * Dot(ray, Vector3::Up);
    // A ray straight up or down has no horizontal direction to follow.
    if (heading.LengthSquared() < 1e-12f)
        return false;
    const Vector3 across = Cross(heading, Vector3::Up);
    bool found = false;
    float farthest = 0.0f;
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if ((mTris[t].mFlags.mFlags & kTriExcluded) != 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            const Vector3& a = Corner(*this, t, k);
            const Vector3& b = Corner(*this, t, (k + 1) % 3);
            const float da = Dot(across, a - eye);
            const float db = Dot(across, b - eye);
            // Both ends strictly on one side means the edge does not cross the upright plane; an
            // end exactly on it counts as crossing.
            if ((da > 0.0f && db > 0.0f) || (da < 0.0f && db < 0.0f))
                continue;
            // With da = 3 and db = -1 the cut lies 3/4 of the way from a to b. Equal values here
            // mean both are zero: the edge lies in the plane, a is taken, and b gets its turn as
            // the start of the next edge.
            const Vector3 cut = da == db ? a : a + (b - a) * (da / (da - db));
            const float ahead = Dot(heading, cut - eye);
            if (ahead > 0.0f && (!found || ahead > farthest)) {
                best = cut;
                farthest = ahead;
                found = true;
            }
        }
    }
    return found && Answer(out, best, true);
}

// Returns the first match in index order, not the one closest to point, and accepts hits on either
// side of it.
int WalkBoxes::FindTriOnLine(const Vector3& point, const Vector3& dir) const
{
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if ((mTris[t].mFlags.mFlags & (kTriExcluded | kTriNoPick)) != 0)
            continue;
        Vector3 hit;
        if (PlaneHit(*this, t, point, dir, hit) && PointInTri(t, hit, 0.0f))
            return t;
    }
    return -1;
}

bool WalkBoxes::IsPointInsideTriEdges(int tri, const Vector3& point) const
{
    const Vector3& n = Normal(*this, tri);
    const Vector3 onPlane = ProjectOntoPlane(*this, tri, point);
    for (int k = 0; k < 3; ++k) {
        // Uses the stored edge directions, so they must be current. There is no tolerance here,
        // but a point exactly on an edge gives 0 and passes.
        const Vector3& edge = mNormals[mTris[tri].mEdgeInfo[k].mEdgeDir];
        if (Dot(n, Cross(edge, onPlane - Corner(*this, tri, k))) < 0.0f)
            return false;
    }
    return true;
}

void WalkBoxes::EnableAll()
{
    // Only kTriDisabled is cleared, so a triangle marked bad stays bad.
    for (int t = 0; t < mTris.GetSize(); ++t)
        mTris[t].mFlags.Clear(kTriDisabled);
}

void WalkBoxes::SetAreaEnabled(const BoundingBox& box, const Quaternion& rot, const Vector3& pos, bool enable)
{
    // The conjugate undoes a unit rotation. Bringing the corners into the box's own space lets an
    // unrotated box be tested; a triangle that meets it is switched as a whole.
    const Quaternion toBox = rot.Conjugate();
    for (int t = 0; t < mTris.GetSize(); ++t) {
        const Vector3 a = toBox * (Corner(*this, t, 0) - pos);
        const Vector3 b = toBox * (Corner(*this, t, 1) - pos);
        const Vector3 c = toBox * (Corner(*this, t, 2) - pos);
        if (!box.IntersectsTriangle(a, b, c))
            continue;
        if (enable)
            mTris[t].mFlags.Clear(kTriDisabled);
        else
            mTris[t].mFlags.Set(kTriDisabled);
    }
}
