#pragma once
// A route found over walk boxes: a chain of pieces from the start to the end, with the start and
// end that were asked for and the ones actually used (moved onto the walk boxes, or towards the
// nearest reachable triangle when the end could not be reached).

#include "foundation/ListNode.h"
#include "foundation/Set.h"
#include "foundation/Vector3.h"

#include <cstdint>
#include <functional>

// One piece of a path. The path owns its pieces and deletes them through this base.
class PathBase : public ListNode<PathBase, 0> {
public:
    PathBase() = default;
    PathBase(const PathBase&) = delete;
    PathBase& operator=(const PathBase&) = delete;
    virtual ~PathBase() = default;

    virtual Vector3 GetStart() const = 0;
    virtual Vector3 GetEnd() const = 0;
    virtual float GetLength() const = 0;
    virtual Vector3 GetPointAtDistance(float distance) const = 0;
};

// A straight piece lying in one triangle.
class PathSegment : public PathBase {
public:
    Vector3 GetStart() const override { return mStart; }
    Vector3 GetEnd() const override { return mEnd; }
    float GetLength() const override { return mLength; }
    // The point that far along the segment, clamped to its ends.
    Vector3 GetPointAtDistance(float distance) const override;
    void UpdateLength();

    int32_t mTri = -1;
    float mLength = 0.0f;
    Vector3 mStart{0.0f, 0.0f, 0.0f};
    Vector3 mEnd{0.0f, 0.0f, 0.0f};
};

class Path {
public:
    // A used end this close to the requested end counts as reaching it.
    static constexpr float kReachedDistance = 0.01f;

    Path() = default;
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    ~Path() { Clear(); }

    // Deletes every piece and forgets the triangles; the requested and used points stay.
    void Clear();
    // Links the piece in front of the others; the path owns it from then on.
    void AddFront(PathBase* piece);

    int32_t GetSegmentCount() const { return mSegmentCount; }
    PathBase* GetFirst() const { return mpFirst; }
    PathBase* GetLast() const { return mpLast; }
    static PathBase* Next(const PathBase* piece) { return piece->next; }

    // The sum of the pieces' lengths.
    float GetLength() const;
    // The point that far along the path: past its end the end of the last piece; (0, 0, 0) when
    // the path is empty.
    Vector3 GetPointAtDistance(float distance) const;
    // The used end lies within kReachedDistance of the requested end.
    bool DoesPathReachDestination() const;

    int32_t mSegmentCount = 0;
    PathBase* mpFirst = nullptr;
    PathBase* mpLast = nullptr;
    Set<int, std::less<int>> mTriangles;
    Vector3 mRequestedStart{0.0f, 0.0f, 0.0f};
    Vector3 mRequestedEnd{0.0f, 0.0f, 0.0f};
    Vector3 mStart{0.0f, 0.0f, 0.0f};
    Vector3 mEnd{0.0f, 0.0f, 0.0f};
    // The end could not be reached and the path leads towards the nearest reachable triangle.
    bool mbRepathed = false;
};
