#pragma once
// Walk boxes (extension "wbox"): the triangles agents walk on, their vertices, a pool of unit
// vectors and the quads that pair triangles. The records are stored member by member; loading
// turns quads into triangles and rebuilds the derived data (normals, neighbours, edge directions
// and how each corner moves inward as an agent's radius grows).

#include "foundation/DCArray.h"
#include "foundation/SArray.h"
#include "foundation/String.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaType.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct BoundingBox;
class Path;
struct Quaternion;
template <class T, class Less>
class Set;

class WalkBoxes {
public:
    // One edge of a walk-box triangle.
    struct Edge {
        int32_t mRuntimeWord = 0;  // edge flags (kEdgeHasNeighbour); never stored
        int32_t mV1 = 0;
        int32_t mV2 = 0;
        int32_t mEdgeDest = 0;
        int32_t mEdgeDestEdge = 0;
        int32_t mEdgeDir = 0;
        float mMaxRadius = 0.0f;
    };

    // One vertex of the walk-box mesh.
    struct Vert {
        Flags mFlags;
        Vector3 mPos{0.0f, 0.0f, 0.0f};
    };

    // One walkable triangle: its vertices (indices into mVerts), its normal (index into
    // mNormals), the triangle it forms a quad with, and its edges.
    struct Tri {
        Flags mFlags;
        int32_t mNormal = -1;
        int32_t mQuadBuddy = -1;
        float mMaxRadius = 0.0f;
        SArray<int32_t, 3> mVerts;
        SArray<Edge, 3> mEdgeInfo;
        SArray<int32_t, 3> mVertOffsets;
        SArray<float, 3> mVertScales;
    };

    struct Quad {
        SArray<int32_t, 4> mVerts;
    };

    // How far from the origin, along any axis, a vertex or an asked position may lie: beyond it a
    // float no longer tells a scene's positions apart, and the floor's sums would overflow.
    static constexpr float kMaxCoordinate = 1.0e7f;
    static bool IsUsablePosition(const Vector3& p);

    // Triangle flags; a triangle with kTriDisabled or kTriBad is not walkable.
    static constexpr int32_t kTriSelected = 0x1;
    static constexpr int32_t kTriVisited = 0x10;
    static constexpr int32_t kTriDisabled = 0x20;
    static constexpr int32_t kTriBad = 0x40;
    static constexpr int32_t kTriNoPick = 0x800;
    static constexpr int32_t kTriExcluded = kTriDisabled | kTriBad;
    // Vertex flags, used by editing only.
    static constexpr int32_t kVertSelected = 0x1;
    static constexpr int32_t kVertSplit = 0x4;
    // Edge flag (Edge::mRuntimeWord): the edge is shared with mEdgeDest.
    static constexpr int32_t kEdgeHasNeighbour = 0x2;

    using IntSet = Set<int, std::less<int>>;

    // Rebuilding (WalkBoxesUpdate.cpp).
    int AddTri(const Vector3& a, const Vector3& b, const Vector3& c, bool noMerge);
    int AddVert(const Vector3& pos, bool noMerge);
    int AddNormal(const Vector3& normal);
    void Update();
    // Each quad q0 q1 q2 q3 becomes the triangles q0 q1 q2 and q3 q2 q1 (vertices merged by
    // position); mQuads is emptied. Rebuilding is left to the caller, once for all.
    void ConvertQuads();
    void MoveSelectedVerts(const Vector3& delta);
    // The two boundary edges at an end of inner edge k of triangle t, moved inward by radius:
    // the lines Q1-Q2 and Q3-Q4. False when the edge is a boundary or the end has no two.
    // GetCornerLinesStart and GetCornerLinesEnd stay with the rest of this interface, though nothing in the engine
    // calls them.
    bool GetCornerLinesStart(int tri, int edge, float radius, Vector3& q1, Vector3& q2, Vector3& q3,
                             Vector3& q4) const;
    bool GetCornerLinesEnd(int tri, int edge, float radius, Vector3& q1, Vector3& q2, Vector3& q3,
                           Vector3& q4) const;

    // Floor queries (WalkBoxesQueries.cpp). Triangle indices are trusted; callers check them. The
    // nearest-point queries answer false and leave out alone for a position, direction or radius
    // that is not usable, so that what they give is always finite.
    bool PointInTri(int tri, const Vector3& point, float radius, Vector3* outNearest = nullptr) const;
    int FindTri(const Vector3& point) const;
    bool GetNearestPoint(const Vector3& pos, float radius, Vector3& out, bool includeDisabled, float band) const;
    bool GetNearestPointAlong(const Vector3& point, const Vector3& dir, float radius, Vector3& out,
                              bool includeDisabled, float band) const;
    int FindTriOnLine(const Vector3& point, const Vector3& dir) const;
    // The floor point a click along ray from eye means: where the ray meets the walkable floor
    // ahead of the eye, else the walkable point nearest where it meets a floor plane ahead, else
    // (the ray runs above the floor's horizon) the farthest walkable point under the ray's
    // heading. False when there is none; a click never lands behind the eye.
    bool GetClickPoint(const Vector3& eye, const Vector3& ray, Vector3& out) const;
    bool IsPointInsideTriEdges(int tri, const Vector3& point) const;
    // The triangles an agent on tri reaches over shared edges without crossing a disabled or bad
    // one: tri first (where the agent stands, whatever its flags), then in the order found.
    std::vector<int> GetReachableTris(int tri) const;
    void EnableAll();
    void SetAreaEnabled(const BoundingBox& box, const Quaternion& rot, const Vector3& pos, bool enable);
    // Corner k of the triangle shrunk by radius.
    Vector3 GetShrunkCorner(int tri, int corner, float radius) const;

    // Path search (WalkBoxesPathSearch.cpp). A route for an agent of that radius from start to
    // end, written into path; true when it reaches the end's triangle. With repath, an end that
    // cannot be reached is replaced by the point nearest it of all the start reaches
    // (GetReachableTris). Uses kTriVisited as its marks.
    bool FindPath(const Vector3& start, const Vector3& end, float radius, Path& path, bool repath);
    // Where a route from one point towards another crosses edge k of the triangle, kept radius
    // away from the edge's ends.
    Vector3 GetEdgeEntryPoint(int tri, int edge, float radius, const Vector3& from, const Vector3& to) const;

    // Editing (WalkBoxesEditing.cpp); none rebuilds.
    void SelectVert(int vert, bool clearOthers);
    void SelectTri(int tri, bool clearOthers);
    void SelectTrisOfSelectedVerts();
    int PickVert(const Vector3& start, const Vector3& dir) const;
    IntSet& PickEdges(IntSet& out, const Vector3& point, const Vector3& dir) const;
    IntSet& GetTrisUsingVert(IntSet& out, int vert) const;
    IntSet& GetSelectedTris(IntSet& out) const;
    IntSet& GetSelectedVerts(IntSet& out) const;
    IntSet& GetVertsOfSelectedTris(IntSet& out) const;
    void SnapSelectionMove(Vector3& move, bool snap) const;
    void WeldVerts();
    void DeleteTri(int tri);
    void RemoveUnusedVerts();
    void SplitSelectedVerts();

    // Operation 20: the member-wise serializer, then quads become triangles, the stream's name
    // becomes mName (reading) and the data are rebuilt. Corner and quad indices outside mVerts
    // and positions that are not usable fail it.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    // Operation 22: the name the cache gives the loaded resource becomes mName.
    static int MetaOperation_SetObjectName(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                           void* userData);

    String mName;
    DCArray<Tri> mTris;
    DCArray<Vert> mVerts;
    DCArray<Vector3> mNormals;
    DCArray<Quad> mQuads;
};

// Writes each search's steps to the console when on; off at start-up.
extern bool gbPathSearchTrace;
// A search gives up (with a console line) after this many moves per triangle, so that no floor,
// however broken, holds up a frame for long; sound floors never come close.
extern int gPathSearchMovesPerTriangle;

template <>
struct MetaType<WalkBoxes> {
    static const char* TypeInfoName() { return "class WalkBoxes"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<WalkBoxes::Edge> {
    static const char* TypeInfoName() { return Meta::NestedTypeName("struct", "WalkBoxes", "Edge"); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // The leading run-time word has no member record, so it is never written.
        static MetaMemberDescription sMembers[6];
        using E = WalkBoxes::Edge;
        Meta::InitMember(sMembers[0], "mV1", offsetof(E, mV1), 0, &GetMetaClassDescription<int>);
        Meta::InitMember(sMembers[1], "mV2", offsetof(E, mV2), 0, &GetMetaClassDescription<int>);
        Meta::InitMember(sMembers[2], "mEdgeDest", offsetof(E, mEdgeDest), 0, &GetMetaClassDescription<int>);
        Meta::InitMember(sMembers[3], "mEdgeDestEdge", offsetof(E, mEdgeDestEdge), 0, &GetMetaClassDescription<int>);
        Meta::InitMember(sMembers[4], "mEdgeDir", offsetof(E, mEdgeDir), 0, &GetMetaClassDescription<int>);
        Meta::InitMember(sMembers[5], "mMaxRadius", offsetof(E, mMaxRadius), 0, &GetMetaClassDescription<float>);
        for (MetaMemberDescription& member : sMembers)
            d.AddMember(&member);
    }
};

template <>
struct MetaType<WalkBoxes::Vert> {
    static const char* TypeInfoName() { return Meta::NestedTypeName("struct", "WalkBoxes", "Vert"); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription sMembers[2];
        using V = WalkBoxes::Vert;
        Meta::InitMember(sMembers[0], "mFlags", offsetof(V, mFlags), 0, &GetMetaClassDescription<Flags>);
        Meta::InitMember(sMembers[1], "mPos", offsetof(V, mPos), 0, &GetMetaClassDescription<Vector3>);
        for (MetaMemberDescription& member : sMembers)
            d.AddMember(&member);
    }
};

template <>
struct MetaType<WalkBoxes::Tri> {
    static const char* TypeInfoName() { return Meta::NestedTypeName("struct", "WalkBoxes", "Tri"); }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<WalkBoxes::Quad> {
    static const char* TypeInfoName() { return Meta::NestedTypeName("struct", "WalkBoxes", "Quad"); }
    static void InitMetaDescription(MetaClassDescription& d);
};
