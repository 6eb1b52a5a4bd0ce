#pragma once
// A reference to an object the holder does not own outright. Every change is reported to the
// pointee type through PtrModifyRefCount(obj, +1 / -1); most types ignore it and a Ptr is then a
// plain pointer, while counted types (controllers, nodes, dialog contexts) act on it.
//
// A counted type declares `void PtrModifyRefCount(Type* obj, int delta)` beside itself; it is
// found by argument-dependent lookup and preferred to the empty fallback below for the type and
// for every class derived from it.

#include <compare>
#include <cstddef>

inline void PtrModifyRefCount(const volatile void* /*obj*/, int /*delta*/) {}  // no count kept: a plain pointer

template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    Ptr(T* p) { *this = p; }
    Ptr(const Ptr& other) { *this = other.mpObj; }
    template <class U>
    Ptr(const Ptr<U>& other) { *this = static_cast<T*>(other.Get()); }
    ~Ptr() { Reset(); }

    // The new pointee is counted before the old one is released, so assigning a Ptr its own
    // pointee never lets the count touch zero.
    Ptr& operator=(T* p)
    {
        T* old = mpObj;
        if (p != nullptr)
            PtrModifyRefCount(p, 1);
        mpObj = p;
        if (old != nullptr)
            PtrModifyRefCount(old, -1);
        return *this;
    }
    Ptr& operator=(const Ptr& other) { return *this = other.mpObj; }
    Ptr& operator=(std::nullptr_t)
    {
        Reset();
        return *this;
    }

    void Reset()
    {
        T* old = mpObj;
        mpObj = nullptr;
        if (old != nullptr)
            PtrModifyRefCount(old, -1);
    }

    T* Get() const { return mpObj; }
    T* operator->() const { return mpObj; }
    T& operator*() const { return *mpObj; }
    explicit operator bool() const { return mpObj != nullptr; }

    friend bool operator==(const Ptr& a, const Ptr& b) { return a.mpObj == b.mpObj; }
    friend bool operator==(const Ptr& a, const T* b) { return a.mpObj == b; }
    friend bool operator==(const Ptr& a, std::nullptr_t) { return a.mpObj == nullptr; }
    // Ordered by address, as sets and map keys of Ptr need.
    friend std::strong_ordering operator<=>(const Ptr& a, const Ptr& b)
    {
        return std::compare_three_way()(a.mpObj, b.mpObj);
    }

private:
    T* mpObj = nullptr;
};
