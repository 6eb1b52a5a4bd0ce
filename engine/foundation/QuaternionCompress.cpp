// The packed rotation codes. The vector part's direction is stored as an index into one octant
// of directions (signs apart): rows of equal pitch from straight up (row 0) to level (the last
// row), row p holding 2p + 1 yaw cells, so cells are about equally spaced over the sphere; the
// index of cell k in row p is p² + k. w is stored as trunc(sqrt(1 - |w|) * scale), which spends
// the code's steps where small rotations need them.
#include "foundation/Quaternion.h"

#include "foundation/Polar.h"

#include <cmath>

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

uint64_t IntegerSqrt(uint64_t n)
{
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

uint64_t Truncate(float value, uint64_t limit)
{
    if (!(value > 0.0f))
        return 0;
    const double t = std::trunc(static_cast<double>(value));
    return t >= static_cast<double>(limit) ? limit : static_cast<uint64_t>(t);
}

// Direction index of (|x|, |y|, |z|) with rows 0 ... lastRow.
uint64_t DirectionIndex(const Quaternion& q, uint64_t lastRow)
{
    Vector3 d(std::fabs(q.x), std::fabs(q.y), std::fabs(q.z));
    if (d.Length() < 1e-20f)
        return 0;
    d.Normalize();
    Polar polar;
    polar.SetFromVector3(d);
    const float yaw = std::fabs(polar.mTheta) * Quaternion::kDegreesPerRadian;
    const float pitch = std::fabs(polar.mPhi) * Quaternion::kDegreesPerRadian;
    const float rows = static_cast<float>(lastRow);
    const uint64_t p = lastRow - Truncate(pitch / 90.0f * rows, lastRow);
    const uint64_t k = Truncate(yaw / 90.0f * static_cast<float>(2 * p), 2 * p);
    return p * p + k;
}

// The vector part for a direction index, of length sqrt(1 - w²), before signs.
Vector3 DirectionOf(uint64_t index, uint64_t lastRow, float w)
{
    const uint64_t p = IntegerSqrt(index);
    const uint64_t k = index - p * p;
    const float rows = static_cast<float>(lastRow);
    const float pitch = (rows - static_cast<float>(p)) / rows * 90.0f;
    const float yaw = p == 0 ? 0.0f : static_cast<float>(k) / static_cast<float>(2 * p) * 90.0f;
    Vector3 d = Polar(1.0f, yaw * kRadiansPerDegree, pitch * kRadiansPerDegree).ToVector3();
    const float length = d.Length();
    if (length >= 1e-20f) {
        const float sine2 = 1.0f - w * w;
        d = d * (std::sqrt(sine2 > 0.0f ? sine2 : 0.0f) / length);
    }
    return d;
}

uint32_t SignBits(const Quaternion& q)
{
    return (q.x < 0.0f ? 1u : 0u) | (q.y < 0.0f ? 2u : 0u) | (q.z < 0.0f ? 4u : 0u);
}

Quaternion WithSigns(const Vector3& d, uint32_t signs, float w)
{
    return {signs & 1u ? -d.x : d.x, signs & 2u ? -d.y : d.y, signs & 4u ? -d.z : d.z, w};
}

}  // namespace

uint32_t Quaternion::Compress()
{
    Normalize();
    const Quaternion q = w < 0.0f ? -*this : *this;
    const uint32_t wCode = static_cast<uint32_t>(Truncate(std::sqrt(std::fmax(1.0f - q.w, 0.0f)) * 2047.0f, 2047));
    const uint32_t index = static_cast<uint32_t>(DirectionIndex(q, 510));
    return SignBits(q) | wCode << 3 | index << 14;
}

void Quaternion::Decompress(uint32_t code)
{
    const uint32_t wCode = code >> 3 & 2047u;
    if (wCode == 0) {
        *this = Quaternion();
        return;
    }
    const float f = static_cast<float>(wCode) / 2047.0f;
    const float qw = 1.0f - f * f;
    *this = WithSigns(DirectionOf(code >> 14, 510, qw), code & 7u, qw);
    Normalize();
}

uint64_t Quaternion::Compress64()
{
    Normalize();
    const uint64_t negativeW = w < 0.0f ? 8u : 0u;
    const uint64_t wCode = Truncate(std::sqrt(std::fmax(1.0f - std::fabs(w), 0.0f)) * 4095.0f, 4095);
    const uint64_t index = DirectionIndex(*this, 65534);
    return SignBits(*this) | negativeW | wCode << 4 | index << 16;
}

void Quaternion::Decompress64(uint64_t code)
{
    const bool negativeW = (code & 8u) != 0;
    const uint32_t wCode = static_cast<uint32_t>(code >> 4 & 4095u);
    if (wCode == 0) {
        *this = Quaternion(0.0f, 0.0f, 0.0f, negativeW ? -1.0f : 1.0f);
        return;
    }
    const float f = static_cast<float>(wCode) / 4095.0f;
    const float qw = 1.0f - f * f;
    *this = WithSigns(DirectionOf(code >> 16, 65534, qw), static_cast<uint32_t>(code & 7u), negativeW ? -qw : qw);
    Normalize();
}
