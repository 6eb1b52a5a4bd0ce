/*
 * Turns normals into azimuth and polar angles and back, while an atomic countdown shared between
 * threads limits the console lines for NaN input until NormalToSphericalResetMessages refills it.
 */
#include "foundation/Spherical.h"

#include "foundation/ConsoleLine.h"

#include <atomic>
#include <cmath>

namespace {

constexpr int kMaxMessages = 50;
std::atomic<int> gMessagesLeft{kMaxMessages};

}  // namespace

void NormalToSpherical(const Vector3& n, float& azimuth, float& polar)
{
    if (std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z)) {
        azimuth = 0.0f;
        polar = 0.0f;
        if (gMessagesLeft.fetch_sub(1, std::memory_order_relaxed) > 0)
            ConsoleLine(0, nullptr) << "NormalToSpherical - given invalid normal";
        else
            gMessagesLeft.store(0, std::memory_order_relaxed);  // no wrap however long the run
        return;
    }
    azimuth = n.x == 0.0f && n.y == 0.0f ? 0.0f : std::atan2(n.y, n.x);
    // acos gives NaN outside -1 to 1, so a z that rounding has pushed just past 1 yields 0 here
    // instead.
    polar = n.z >= 1.0f ? 0.0f : (n.z <= -1.0f ? 3.1415927f : std::acos(n.z));
}

Vector3 SphericalToVector3(float azimuth, float polar)
{
    const float s = std::sin(polar);
    return {std::cos(azimuth) * s, std::sin(azimuth) * s, std::cos(polar)};
}

void NormalToSphericalResetMessages()
{
    gMessagesLeft.store(kMaxMessages, std::memory_order_relaxed);
}
