// Editing a walk-box mesh: selection, picking, snapping moves, welding, deleting and splitting.
// None of these rebuilds the derived data; moving the selection does.
#include "navigation/WalkBoxes.h"

#include "foundation/Segment.h"
#include "foundation/Set.h"

#include <vector>

namespace {

// Reach shared by picking and snapping, in the units of the mesh positions. The tests are strict,
// so a gap of exactly this size is a miss.
constexpr float kPickDistance = 0.05f;

bool UsesVert(const WalkBoxes::Tri& tri, int vert)
{
    return tri.mVerts[0] == vert || tri.mVerts[1] == vert || tri.mVerts[2] == vert;
}

// Corner indices above a removed vertex move down with it.
void RenumberAfterRemoving(WalkBoxes& boxes, int vert)
{
    // Only indices above vert change: with vert 3 removed, corner 5 becomes 4 and corner 2 stays.
    // A corner equal to vert would silently come to mean the next vertex, so callers first make
    // sure that no triangle uses it.
    for (int t = 0; t < boxes.mTris.GetSize(); ++t)
        for (int k = 0; k < 3; ++k)
            if (boxes.mTris[t].mVerts[k] > vert)
                --boxes.mTris[t].mVerts[k];
    boxes.mVerts.RemoveElement(vert);
}

} // namespace

void WalkBoxes::SelectVert(int vert, bool clearOthers)
{
    if (clearOthers)
        for (int i = 0; i < mVerts.GetSize(); ++i)
            mVerts[i].mFlags.Clear(kVertSelected);
    // A negative index selects nothing, so together with clearOthers it empties the vertex
    // selection. There is no upper check; the caller keeps vert below the array size.
    if (vert >= 0)
        mVerts[vert].mFlags.Set(kVertSelected);
}

void WalkBoxes::SelectTri(int tri, bool clearOthers)
{
    // Only triangle flags are cleared; selected vertices stay selected.
    if (clearOthers)
        for (int t = 0; t < mTris.GetSize(); ++t)
            mTris[t].mFlags.Clear(kTriSelected);
    if (tri < 0)
        return;
    mTris[tri].mFlags.Set(kTriSelected);
    // The buddy index is stored in the file and never rebuilt.
    const int buddy = mTris[tri].mQuadBuddy;
    if (buddy < 0 || buddy >= mTris.GetSize())
        return;
    mTris[buddy].mFlags.Set(kTriSelected);
    for (int k = 0; k < 3; ++k)
        mVerts[mTris[buddy].mVerts[k]].mFlags.Set(kVertSelected);
}

void WalkBoxes::SelectTrisOfSelectedVerts()
{
    // SelectTri also marks the corners of the buddy, so the selection can grow during this loop: a
    // triangle further on sees the new flags, while one already passed is not looked at again.
    for (int t = 0; t < mTris.GetSize(); ++t) {
        const Tri& tri = mTris[t];
        if (mVerts[tri.mVerts[0]].mFlags.Test(kVertSelected) && mVerts[tri.mVerts[1]].mFlags.Test(kVertSelected) &&
            mVerts[tri.mVerts[2]].mFlags.Test(kVertSelected))
            SelectTri(t, false);
    }
}

int WalkBoxes::PickVert(const Vector3& start, const Vector3& dir) const
{
    // The lowest index within reach wins, not the vertex nearest to start.
    for (int i = 0; i < mVerts.GetSize(); ++i)
        if (Distance(ClosestPointOnRay(start, dir, mVerts[i].mPos), mVerts[i].mPos) < kPickDistance)
            return i;
    return -1;
}

WalkBoxes::IntSet& WalkBoxes::PickEdges(IntSet& out, const Vector3& point, const Vector3& dir) const
{
    // The line is tested as a finite segment, so a unit dir reaches 1000 units from point, and a
    // longer or shorter dir scales that reach.
    const Vector3 far = point + dir * 1000.0f;
    for (int t = 0; t < mTris.GetSize(); ++t) {
        const Tri& tri = mTris[t];
        for (int k = 0; k < 3; ++k) {
            // The diagonal inside a quad is not an edge an editor shows.
            if (tri.mQuadBuddy >= 0 && tri.mEdgeInfo[k].mEdgeDest == tri.mQuadBuddy)
                continue;
            const int v1 = tri.mVerts[k];
            const int v2 = tri.mVerts[(k + 1) % 3];
            Vector3 onEdge;
            Vector3 onLine;
            ClosestPointsOnSegments(mVerts[v1].mPos, mVerts[v2].mPos, point, far, onEdge, &onLine);
            if (Distance(onEdge, onLine) < kPickDistance) {
                // The result holds vertex indices, two for each edge hit. The set is not emptied
                // first, so hits add to what the caller passed in.
                out.insert(v1);
                out.insert(v2);
            }
        }
    }
    return out;
}

WalkBoxes::IntSet& WalkBoxes::GetTrisUsingVert(IntSet& out, int vert) const
{
    out.clear();
    for (int t = 0; t < mTris.GetSize(); ++t)
        if (UsesVert(mTris[t], vert))
            out.insert(t);
    return out;
}

WalkBoxes::IntSet& WalkBoxes::GetSelectedTris(IntSet& out) const
{
    out.clear();
    for (int t = 0; t < mTris.GetSize(); ++t)
        if (mTris[t].mFlags.Test(kTriSelected))
            out.insert(t);
    return out;
}

WalkBoxes::IntSet& WalkBoxes::GetSelectedVerts(IntSet& out) const
{
    out.clear();
    for (int i = 0; i < mVerts.GetSize(); ++i)
        if (mVerts[i].mFlags.Test(kVertSelected))
            out.insert(i);
    return out;
}

WalkBoxes::IntSet& WalkBoxes::GetVertsOfSelectedTris(IntSet& out) const
{
    out.clear();
    for (int t = 0; t < mTris.GetSize(); ++t)
        if (mTris[t].mFlags.Test(kTriSelected))
            for (int k = 0; k < 3; ++k)
                out.insert(mTris[t].mVerts[k]);
    return out;
}

void WalkBoxes::SnapSelectionMove(Vector3& move, bool snap) const
{
    // Vertices stay where they are; only move is adjusted. Each change applies to the whole
    // selection, and the corners and triangles that follow are tested with the changed move.
    for (int t = 0; t < mTris.GetSize(); ++t) {
        const Tri& tri = mTris[t];
        for (int k = 0; k < 3; ++k) {
            const int v = tri.mVerts[k];
            if (!mVerts[v].mFlags.Test(kVertSelected))
                continue;
            const Vector3& from = mVerts[v].mPos;
            const Vector3 moved = from + move;
            if (snap) {
                // A split vertex starts at the same place as its twin. Without this test a drag of
                // 0.03 would find the twin within reach and shrink the move back to zero.
                if (mVerts[v].mFlags.Test(kVertSplit))
                    continue;
                for (int other = 0; other < mVerts.GetSize(); ++other)
                    if (other != v && Distance(moved, mVerts[other].mPos) < kPickDistance) {
                        // The move is replaced so that this vertex lands exactly on the other.
                        // From x = 1 with a move of 0.48, a vertex at 1.5 is 0.02 away, and the
                        // move becomes 0.5. The first one in index order wins.
                        move = mVerts[other].mPos - from;
                        break;
                    }
                continue;
            }
            for (int o = 0; o < mTris.GetSize(); ++o) {
                if (o == t)
                    continue;
                bool snapped = false;
                for (int e = 0; e < 3 && !snapped; ++e) {
                    const int a = mTris[o].mVerts[e];
                    const int b = mTris[o].mVerts[(e + 1) % 3];
                    // An edge that ends at the moving vertex starts within reach of it, so small
                    // moves would be pulled back onto that edge.
                    if (a == v || b == v)
                        continue;
                    const Vector3 onEdge = ClosestPointOnSegment(mVerts[a].mPos, mVerts[b].mPos, moved);
                    if (Distance(onEdge, moved) < kPickDistance) {
                        move = onEdge - from;
                        snapped = true;
                    }
                }
                if (snapped)
                    break;
            }
        }
        // A move that would turn the triangle over is refused.
        Vector3 p[3];
        // The corners as they would lie after the move: selected ones shifted, the others in
        // place.
        for (int k = 0; k < 3; ++k) {
            p[k] = mVerts[tri.mVerts[k]].mPos;
            if (mVerts[tri.mVerts[k]].mFlags.Test(kVertSelected))
                p[k] = p[k] + move;
        }
        // Without a valid stored normal, the winding of the unmoved corners gives the direction to
        // compare with.
        const Vector3 normal = tri.mNormal >= 0 && tri.mNormal < mNormals.GetSize()
                                   ? mNormals[tri.mNormal]
                                   : Cross(mVerts[tri.mVerts[1]].mPos - mVerts[tri.mVerts[0]].mPos,
                                           mVerts[tri.mVerts[2]].mPos - mVerts[tri.mVerts[0]].mPos);
        // The turn at each corner must not point against the normal. A move that flattens the
        // triangle gives zero and passes.
        for (int k = 0; k < 3; ++k)
            if (Dot(Cross(p[(k + 1) % 3] - p[k], p[(k + 2) % 3] - p[(k + 1) % 3]), normal) < 0.0f) {
                move = Vector3();
                break;
            }
    }
}

void WalkBoxes::WeldVerts()
{
    // Each merge shifts the indices above j, so the scan starts over after it. It ends because
    // every merge removes one vertex.
    for (bool welded = true; welded;) {
        welded = false;
        for (int i = 0; i < mVerts.GetSize() && !welded; ++i)
            for (int j = i + 1; j < mVerts.GetSize() && !welded; ++j) {
                // Squared distance: vertices less than about 0.000001 apart count as one.
                if (DistanceSquared(mVerts[i].mPos, mVerts[j].mPos) >= 1e-12f)
                    continue;
                // Corners must leave j before it is removed, since the renumbering does not touch
                // indices equal to j. The lower index i survives with its own position and flags.
                for (int t = 0; t < mTris.GetSize(); ++t)
                    for (int k = 0; k < 3; ++k)
                        if (mTris[t].mVerts[k] == j)
                            mTris[t].mVerts[k] = i;
                RenumberAfterRemoving(*this, j);
                welded = true;
            }
    }
}

void WalkBoxes::DeleteTri(int tri)
{
    mTris.RemoveElement(tri);
    // Corners that only the deleted triangle used go too, so vertex indices held from before the
    // call may no longer fit.
    RemoveUnusedVerts();
}

void WalkBoxes::RemoveUnusedVerts()
{
    // Going down, a removal shifts only vertices that have already been checked, so none is
    // skipped.
    for (int v = mVerts.GetSize() - 1; v >= 0; --v) {
        bool used = false;
        for (int t = 0; t < mTris.GetSize() && !used; ++t)
            used = UsesVert(mTris[t], v);
        if (!used)
            RenumberAfterRemoving(*this, v);
    }
}

void WalkBoxes::SplitSelectedVerts()
{
    // Taken before copies are added, so the loop bound does not grow with them.
    const int count = mVerts.GetSize();
    for (int v = 0; v < count; ++v) {
        if (!mVerts[v].mFlags.Test(kVertSelected))
            continue;
        // Users are gathered in rising order: if triangles 2, 5 and 7 share v, 2 keeps it while 5
        // and 7 each get a copy.
        std::vector<int> users;
        for (int t = 0; t < mTris.GetSize(); ++t)
            if (UsesVert(mTris[t], v))
                users.push_back(t);
        if (users.size() < 2)
            continue;
        // The lowest user keeps its vertices; every other gets a vertex of its own.
        for (int k = 0; k < 3; ++k)
            if (mVerts[mTris[users[0]].mVerts[k]].mFlags.Test(kVertSelected))
                mVerts[mTris[users[0]].mVerts[k]].mFlags.Set(kVertSplit);
        for (size_t u = 1; u < users.size(); ++u) {
            // Copied by value, because adding a vertex may move the array's storage and leave a
            // reference into it dangling.
            const Vector3 pos = mVerts[v].mPos;
            // Merging must be off, as the copy lies exactly on the original.
            const int copy = AddVert(pos, true);
            // The mark keeps vertex snapping in SnapSelectionMove from pulling the copy back to
            // its twin.
            mVerts[copy].mFlags.Set(kVertSplit);
            for (int k = 0; k < 3; ++k)
                if (mTris[users[u]].mVerts[k] == v)
                    mTris[users[u]].mVerts[k] = copy;
        }
    }
}
