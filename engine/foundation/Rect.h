#pragma once
// An integer rectangle (screen and texture areas). The field order is the stored order.

#include <cstdint>

struct Rect {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    constexpr Rect() = default;
    constexpr Rect(int32_t l, int32_t r, int32_t t, int32_t b) : left(l), right(r), top(t), bottom(b) {}

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    friend constexpr bool operator==(const Rect& p, const Rect& q)
    {
        return p.left == q.left && p.right == q.right && p.top == q.top && p.bottom == q.bottom;
    }
};

static_assert(sizeof(Rect) == 16);
