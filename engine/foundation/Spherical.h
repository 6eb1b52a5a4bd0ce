#pragma once
// Unit normals as spherical angles about the z axis: azimuth in the x-y plane from +x, polar
// angle from +z.

#include "foundation/Vector3.h"

// A normal with a component that is not a number gives (0, 0) and a console line (the first
// 50 times in a run).
void NormalToSpherical(const Vector3& n, float& azimuth, float& polar);
Vector3 SphericalToVector3(float azimuth, float polar);

// Lets the next run of the engine report invalid normals again.
void NormalToSphericalResetMessages();
