#pragma once
// A direction and length as yaw (mTheta, about the up axis from forward towards +x) and pitch
// (mPhi), in radians.

#include "foundation/Vector3.h"

#include <cstdint>

struct Polar {
    float mR = 1.0f;
    float mTheta = 0.0f;
    float mPhi = 0.0f;

    static constexpr uint32_t kStoredSize = 12;

    constexpr Polar() = default;
    constexpr Polar(float r, float theta, float phi) : mR(r), mTheta(theta), mPhi(phi) {}

    // mR = |v|, mTheta = atan2(n.x, n.z), mPhi = -asin(n.y) for n = v / |v| (v itself when
    // shorter than 1e-20, with mR 0).
    void SetFromVector3(const Vector3& v);
    // mR * (cos mPhi sin mTheta, sin mPhi, cos mPhi cos mTheta). The pitch sign is the opposite
    // of SetFromVector3's, so the two are inverse only up to the sign of mPhi.
    Vector3 ToVector3() const;

    // All three members within 1e-6 of the other's.
    bool IsEquivalent(const Polar& other) const;

    void Store(uint8_t out[kStoredSize]) const;
    static Polar Load(const uint8_t in[kStoredSize]);
};

static_assert(sizeof(Polar) == 12);
