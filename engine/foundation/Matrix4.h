#pragma once
// The renderer's 4 × 4 matrix: sixteen floats, row by row; default construction gives the
// identity. Points are row vectors (p' = p * M), so a translation stands in the fourth row.

#include <type_traits>

struct Quaternion;
struct Vector3;

struct Matrix4 {
    float m[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    float& operator()(int row, int column) { return m[row * 4 + column]; }
    float operator()(int row, int column) const { return m[row * 4 + column]; }

    friend Matrix4 operator*(const Matrix4& a, const Matrix4& b)
    {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j) + a(i, 3) * b(3, j);
        return r;
    }
    bool operator==(const Matrix4& other) const
    {
        for (int i = 0; i < 16; ++i)
            if (m[i] != other.m[i])
                return false;
        return true;
    }
};

static_assert(sizeof(Matrix4) == 64 && std::is_trivially_copyable_v<Matrix4>);

// The view and projection matrices of the right-handed convention: the eye looks down its own -z
// with +y up, and projected depth runs from 0 at the near plane to 1 at the far plane. There is
// one implementation of each, here, for cameras and the renderer alike. The caller passes a
// usable view (eye apart from at, up not along the view direction) and usable clip distances
// (0 < zNear < zFar); nothing here checks them.

// The view from eye towards at, with up giving the picture's top.
Matrix4 MatrixLookAtRH(const Vector3& eye, const Vector3& at, const Vector3& up);
// A perspective from the vertical field of view (radians) and the width / height aspect.
Matrix4 MatrixPerspectiveFovRH(float fovY, float aspect, float zNear, float zFar);
// A perspective from the width and height of the view volume at the near plane.
Matrix4 MatrixPerspectiveRH(float width, float height, float zNear, float zFar);
// p * M followed by the division by w (w of 0 leaves x, y, z undivided).
Vector3 MatrixTransformCoord(const Vector3& p, const Matrix4& matrix);

// The building blocks of placements, for row vectors.
Matrix4 MatrixScaling(float sx, float sy, float sz);
Matrix4 MatrixTranslation(float x, float y, float z);
// The rotation of a quaternion, which is taken as it is (a unit quaternion gives a rotation).
Matrix4 MatrixRotationQuaternion(const Quaternion& rotation);
// Scale, then rotate, then translate: MatrixScaling * MatrixRotationQuaternion * MatrixTranslation.
Matrix4 MatrixTransformation(const Vector3& scale, const Quaternion& rotation, const Vector3& translation);
// The left-handed orthographic projection of the box left..right, bottom..top, zNear..zFar onto
// x and y in -1..1 and depth in 0..1.
Matrix4 MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar);
// The inverse of a matrix; false, out untouched, when the matrix has none (a determinant of 0 or
// one that is not a finite number).
bool MatrixInverse(const Matrix4& matrix, Matrix4& out);
