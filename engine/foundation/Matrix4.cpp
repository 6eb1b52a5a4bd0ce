#include "foundation/Matrix4.h"

#include "foundation/Vector3.h"

#include <cmath>

namespace {

// The common depth rows: z_clip = z * f / (n - f) + n f / (n - f), w_clip = -z.
void SetDepthRows(Matrix4& r, float zNear, float zFar)
{
    const float range = zNear - zFar;
    r(2, 2) = zFar / range;
    r(2, 3) = -1.0f;
    r(3, 2) = zNear * zFar / range;
    r(3, 3) = 0.0f;
}

} // namespace

Matrix4 MatrixLookAtRH(const Vector3& eye, const Vector3& at, const Vector3& up)
{
    const Vector3 zAxis = (eye - at).Normalized();
    const Vector3 xAxis = Cross(up, zAxis).Normalized();
    const Vector3 yAxis = Cross(zAxis, xAxis);
    Matrix4 r;
    for (int row = 0; row < 3; ++row) {
        r(row, 0) = xAxis[row];
        r(row, 1) = yAxis[row];
        r(row, 2) = zAxis[row];
    }
    r(3, 0) = -Dot(xAxis, eye);
    r(3, 1) = -Dot(yAxis, eye);
    r(3, 2) = -Dot(zAxis, eye);
    return r;
}

Matrix4 MatrixPerspectiveFovRH(float fovY, float aspect, float zNear, float zFar)
{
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
    if (out[3] == 0.0f)
        return {out[0], out[1], out[2]};
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}
