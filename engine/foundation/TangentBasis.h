#pragma once
// Per-triangle tangent (along u) and bitangent (along v) from positions and texture coordinates.

#include "foundation/Vector2.h"
#include "foundation/Vector3.h"

// Both (0, 0, 0) when the texture coordinates have no area (|c| < 1e-8); each normalised
// unless shorter than 1e-20.
void ComputeTangentBasis(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0,
                         const Vector2& uv1, const Vector2& uv2, Vector3& tangent, Vector3& bitangent);
Vector3 ComputeTangent(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0,
                       const Vector2& uv1, const Vector2& uv2);
Vector3 ComputeBitangent(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0,
                         const Vector2& uv1, const Vector2& uv2);
