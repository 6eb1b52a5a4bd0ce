#pragma once
// The renderer's 4 × 4 matrix: sixteen floats, row by row; default construction gives the
// identity.

#include <type_traits>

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
