#pragma once
// A sphere in its owner's space.

#include "foundation/Vector3.h"

#include <cstdint>

struct Transform;

struct Sphere {
    Vector3 mCenter;
    float mRadius = 0.0f;

    static constexpr uint32_t kStoredSize = 16;

    constexpr Sphere() = default;
    constexpr Sphere(const Vector3& center, float radius) : mCenter(center), mRadius(radius) {}

    // Against the cone from apex along a unit axis, range long, with the given cosine of its
    // half-angle (0 ... 1).
    bool IntersectsCone(const Vector3& apex, const Vector3& axis, float range, float cosHalfAngle) const;

    void Store(uint8_t out[kStoredSize]) const;
    static Sphere Load(const uint8_t in[kStoredSize]);
};

static_assert(sizeof(Sphere) == 16);

// Spheres placed by transforms: true when r1 + r2 > |c1 - c2|.
bool SpheresIntersect(const Sphere& s1, const Transform& xf1, const Sphere& s2, const Transform& xf2);
// True when r1 - r2 > |c1 - c2|.
bool SphereContainsSphere(const Sphere& s1, const Transform& xf1, const Sphere& s2, const Transform& xf2);
