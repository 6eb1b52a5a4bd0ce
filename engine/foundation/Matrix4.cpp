/*
 * Builds view, projection and placement matrices for row vectors, plus point transformation and
 * inversion. Each builder starts from the identity that a default Matrix4 holds and writes only
 * the elements that differ, so an element left out here keeps its 0 or 1. Both perspective
 * builders share SetDepthRows, and MatrixTransformation builds on MatrixRotationQuaternion.
 */
#include "foundation/Matrix4.h"

#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"

#include <cmath>

namespace {

// The common depth rows: z_clip = z * f / (n - f) + n f / (n - f), w_clip = -z.
void SetDepthRows(Matrix4& r, float zNear, float zFar)
{
    // Negative for 0 < zNear < zFar. With near 1 and far 3 both depth terms are -1.5: z = -1 gives
    // 1.5 - 1.5 = 0, and z = -3 gives 4.5 - 1.5 = 3, which over w = 3 is depth 1.
    const float range = zNear - zFar;
    r(2, 2) = zFar / range;
    r(2, 3) = -1.0f;
    r(3, 2) = zNear * zFar / range;
    // Clears the identity's 1, which would otherwise be added to w.
    r(3, 3) = 0.0f;
}

} // namespace

Matrix4 MatrixLookAtRH(const Vector3& eye, const Vector3& at, const Vector3& up)
{
    // Points from the target back to the eye, because the view looks down -z.
    const Vector3 zAxis = (eye - at).Normalized();
    const Vector3 xAxis = Cross(up, zAxis).Normalized();
    // Needs no normalizing: both factors are unit length and perpendicular.
    const Vector3 yAxis = Cross(zAxis, xAxis);
    Matrix4 r;
    for (int row = 0; row < 3; ++row) {
        r(row, 0) = xAxis[row];
        r(row, 1) = yAxis[row];
        r(row, 2) = zAxis[row];
    }
    // The eye's own coordinates along the three axes, negated, so that the eye lands on the
    // origin.
    r(3, 0) = -Dot(xAxis, eye);
    r(3, 1) = -Dot(yAxis, eye);
    r(3, 2) = -Dot(zAxis, eye);
    return r;
}

Matrix4 MatrixPerspectiveFovRH(float fovY, float aspect, float zNear, float zFar)
{
    // The cotangent of half the angle: a 90 degree field gives 1, and an aspect of 2 then halves
    // the x scale to 0.5.
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    Matrix4 r;
    r(0, 0) = yScale / aspect;
    r(1, 1) = yScale;
    SetDepthRows(r, zNear, zFar);
    return r;
}

Matrix4 MatrixPerspectiveRH(float width, float height, float zNear, float zFar)
{
    Matrix4 r;
    // A point at x = width / 2 on the near plane gets clip x = zNear and w = zNear, so it lands on
    // 1.
    r(0, 0) = 2.0f * zNear / width;
    r(1, 1) = 2.0f * zNear / height;
    SetDepthRows(r, zNear, zFar);
    return r;
}

Vector3 MatrixTransformCoord(const Vector3& p, const Matrix4& m)
{
    float out[4];
    for (int column = 0; column < 4; ++column)
        out[column] = p.x * m(0, column) + p.y * m(1, column) + p.z * m(2, column) + m(3, column);
    // Avoids dividing by zero, as for a point in the eye's plane under a perspective matrix.
    if (out[3] == 0.0f)
        return {out[0], out[1], out[2]};
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

Matrix4 MatrixScaling(float sx, float sy, float sz)
{
    Matrix4 r;
    r(0, 0) = sx;
    r(1, 1) = sy;
    r(2, 2) = sz;
    return r;
}

Matrix4 MatrixTranslation(float x, float y, float z)
{
    Matrix4 r;
    r(3, 0) = x;
    r(3, 1) = y;
    r(3, 2) = z;
    return r;
}

Matrix4 MatrixRotationQuaternion(const Quaternion& q)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4 r;
    // Row i is the image of unit axis i. A quarter turn about z (z = w = 0.7071) gives zz = wz =
    // 0.5, so row 0 becomes (0, 1, 0): +x turns to +y.
    r(0, 0) = 1.0f - 2.0f * (yy + zz);
    r(0, 1) = 2.0f * (xy + wz);
    r(0, 2) = 2.0f * (xz - wy);
    r(1, 0) = 2.0f * (xy - wz);
    r(1, 1) = 1.0f - 2.0f * (xx + zz);
    r(1, 2) = 2.0f * (yz + wx);
    r(2, 0) = 2.0f * (xz + wy);
    r(2, 1) = 2.0f * (yz - wx);
    r(2, 2) = 1.0f - 2.0f * (xx + yy);
    return r;
}

Matrix4 MatrixTransformation(const Vector3& scale, const Quaternion& rotation, const Vector3& translation)
{
    // The product written out: each rotation row scaled by its axis, the translation below.
    Matrix4 r = MatrixRotationQuaternion(rotation);
    for (int column = 0; column < 3; ++column) {
        // Scaling comes first for row vectors, so it multiplies whole rows; scaling columns would
        // apply it after the rotation.
        r(0, column) *= scale.x;
        r(1, column) *= scale.y;
        r(2, column) *= scale.z;
    }
    r(3, 0) = translation.x;
    r(3, 1) = translation.y;
    r(3, 2) = translation.z;
    return r;
}

Matrix4 MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4 r;
    r(0, 0) = 2.0f / (right - left);
    r(1, 1) = 2.0f / (top - bottom);
    r(2, 2) = 1.0f / (zFar - zNear);
    // Recentres the box: left 0 and right 800 give a scale of 1/400 and an offset of -1, so x = 0
    // maps to -1 and x = 800 to 1.
    r(3, 0) = (left + right) / (left - right);
    r(3, 1) = (top + bottom) / (bottom - top);
    r(3, 2) = zNear / (zNear - zFar);
    return r;
}

bool MatrixInverse(const Matrix4& matrix, Matrix4& out)
{
    // Cofactors from the 2 x 2 minors of the top and bottom row pairs, in double so that a
    // nearly singular matrix loses less.
    double a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = matrix.m[i];
    // The s minors come from rows 0 and 1, the c minors from rows 2 and 3, both numbered by column
    // pair: 01, 02, 03, 12, 13, 23. The determinant pairs each s with the c of the other two
    // columns, so their indices add up to 5.
    const double s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2], s2 = a[0] * a[7] - a[4] * a[3];
    const double s3 = a[1] * a[6] - a[5] * a[2], s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
    const double c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11];
    const double c3 = a[9] * a[14] - a[13] * a[10], c2 = a[8] * a[15] - a[12] * a[11];
    const double c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
    const double determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // A NaN compares unequal to 0, so it takes the finite test to reject it.
    if (determinant == 0.0 || !std::isfinite(determinant))
        return false;
    const double k = 1.0 / determinant;
    const double inverse[16] = {
        (a[5] * c5 - a[6] * c4 + a[7] * c3) * k,   (-a[1] * c5 + a[2] * c4 - a[3] * c3) * k,
        (a[13] * s5 - a[14] * s4 + a[15] * s3) * k, (-a[9] * s5 + a[10] * s4 - a[11] * s3) * k,
        (-a[4] * c5 + a[6] * c2 - a[7] * c1) * k,  (a[0] * c5 - a[2] * c2 + a[3] * c1) * k,
        (-a[12] * s5 + a[14] * s2 - a[15] * s1) * k, (a[8] * s5 - a[10] * s2 + a[11] * s1) * k,
        (a[4] * c4 - a[5] * c2 + a[7] * c0) * k,   (-a[0] * c4 + a[1] * c2 - a[3] * c0) * k,
        (a[12] * s4 - a[13] * s2 + a[15] * s0) * k, (-a[8] * s4 + a[9] * s2 - a[11] * s0) * k,
        (-a[4] * c3 + a[5] * c1 - a[6] * c0) * k,  (a[0] * c3 - a[1] * c1 + a[2] * c0) * k,
        (-a[12] * s3 + a[13] * s1 - a[14] * s0) * k, (a[8] * s3 - a[9] * s1 + a[10] * s0) * k,
    };
    // Written only after success and from a local array, so out may be the same object as matrix.
    for (int i = 0; i < 16; ++i)
        out.m[i] = float(inverse[i]);
    return true;
}
