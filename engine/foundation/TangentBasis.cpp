/*
 * Solves e1 = d1.x * T + d1.y * B and e2 = d2.x * T + d2.y * B for T and B, with c as the
 * determinant; the single-vector functions run the whole solve and drop one result.
 */
#include "foundation/TangentBasis.h"

#include <cmath>

void ComputeTangentBasis(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0,
                         const Vector2& uv1, const Vector2& uv2, Vector3& tangent, Vector3& bitangent)
{
    const Vector3 e1 = p1 - p0;
    const Vector3 e2 = p2 - p0;
    const Vector2 d1 = uv1 - uv0;
    const Vector2 d2 = uv2 - uv0;
    const float c = d2.y * d1.x - d1.y * d2.x;
    // Right-angled uv edges of 0.00005 give c = 2.5e-9 and count as no area.
    if (std::fabs(c) < 1e-8f) {
        tangent = Vector3();
        bitangent = Vector3();
        return;
    }
    // Normalising removes c's size but not its sign, which keeps directions right on mirrored
    // texture coordinates.
    tangent = ((e1 * d2.y) - (e2 * d1.y)) / c;
    bitangent = ((e2 * d1.x) - (e1 * d2.x)) / c;
    tangent.Normalize();
    bitangent.Normalize();
}

Vector3 ComputeTangent(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0,
                       const Vector2& uv1, const Vector2& uv2)
{
    Vector3 tangent, bitangent;
    ComputeTangentBasis(p0, p1, p2, uv0, uv1, uv2, tangent, bitangent);
    return tangent;
}

Vector3 ComputeBitangent(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0,
                         const Vector2& uv1, const Vector2& uv2)
{
    Vector3 tangent, bitangent;
    ComputeTangentBasis(p0, p1, p2, uv0, uv1, uv2, tangent, bitangent);
    return bitangent;
}
