#pragma once
// A rectangle of any number type; the float form holds texture coordinates (glyphs on a font's
// pages). The field order is the stored order.

template <class T>
struct TRect {
    T left{};
    T right{};
    T top{};
    T bottom{};

    constexpr TRect() = default;
    constexpr TRect(T l, T r, T t, T b) : left(l), right(r), top(t), bottom(b) {}

    T Width() const { return right - left; }
    T Height() const { return bottom - top; }
    friend constexpr bool operator==(const TRect& p, const TRect& q)
    {
        return p.left == q.left && p.right == q.right && p.top == q.top && p.bottom == q.bottom;
    }
};
