#pragma once
// An axis-aligned box in its owner's space. Valid when mMin <= mMax on every axis; the
// operations do not check it (a box of no thickness is valid).
//
// Corner index: bit 0 set takes x from mMin (clear: mMax), bit 1 likewise y, bit 2 z.
// Face codes: 1 = mMax.y, 2 = mMin.y, 4 = mMax.x, 8 = mMin.x, 16 = mMax.z, 32 = mMin.z.

#include "foundation/Vector3.h"

#include <cstdint>

struct Transform;

struct BoundingBox {
    Vector3 mMin;
    Vector3 mMax;

    enum Face : int { kFaceMaxY = 1, kFaceMinY = 2, kFaceMaxX = 4, kFaceMinX = 8, kFaceMaxZ = 16, kFaceMinZ = 32 };

    static constexpr uint32_t kStoredSize = 24;

    constexpr BoundingBox() = default;
    constexpr BoundingBox(const Vector3& min, const Vector3& max) : mMin(min), mMax(max) {}

    void SetPoint(const Vector3& p) { mMin = mMax = p; }
    void Extend(const Vector3& p);
    // Widened by m on every side.
    void Expand(const Vector3& m);
    Vector3 GetCorner(int index) const;
    Vector3 GetCenter() const { return (mMin + mMax) * 0.5f; }
    Vector3 GetHalfExtents() const { return (mMax - mMin) * 0.5f; }
    bool IsValid() const { return mMin.x <= mMax.x && mMin.y <= mMax.y && mMin.z <= mMax.z; }
    // p clamped to the box.
    Vector3 ClosestPoint(const Vector3& p) const;

    // Centre of a face; any code but 1, 2, 4, 8 or 32 gives the mMax.z face.
    Vector3 GetFaceCenter(int face) const;
    // Moves one face along its axis by v's component on that axis; other codes do nothing.
    void MoveFace(int face, const Vector3& v);
    // The next face on the cycle 1, 16, 8, 32, 4, 2 (or back); 0 for any other code.
    static int NextFace(int face, bool forward);
    // The first face, in the order 16, 32, 4, 8, 1, whose plane is within 1e-6 of p; else 2.
    int GetFaceOfPoint(const Vector3& p) const;

    bool IntersectsSphere(const struct Sphere& s) const;
    // Touching counts; a triangle without area is tested by its edges only.
    bool IntersectsTriangle(const Vector3& t0, const Vector3& t1, const Vector3& t2) const;
    // The face where the segment origin -> origin + 1000 dir first meets the box (an origin
    // inside the box is its own hit point), 0 when it misses; the hit point goes to out when
    // given.
    int RayHit(const Vector3& origin, const Vector3& dir, Vector3* out) const;

    // The oriented-box queries (OrientedBox.h) under the names the scene code uses.
    static bool IntersectsOriented(const BoundingBox& a, const Transform& xfA, const BoundingBox& b,
                                   const Transform& xfB);
    static bool ContainsOriented(const BoundingBox& a, const Transform& xfA, const BoundingBox& b,
                                 const Transform& xfB);

    // Outcode of p: 4 x < mMin.x, 8 x > mMax.x, 2 y < mMin.y, 1 y > mMax.y, 16 z < mMin.z,
    // 32 z > mMax.z; 0 inside or on the box.
    int Outcode(const Vector3& p) const;

    void Store(uint8_t out[kStoredSize]) const
    {
        mMin.Store(out);
        mMax.Store(out + Vector3::kStoredSize);
    }
    static BoundingBox Load(const uint8_t in[kStoredSize])
    {
        return {Vector3::Load(in), Vector3::Load(in + Vector3::kStoredSize)};
    }
};

static_assert(sizeof(BoundingBox) == 24);
