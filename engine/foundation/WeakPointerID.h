#pragma once
// Base of every object that weak pointers can refer to. Its destructor makes those weak pointers
// read null.

struct WeakPointerSlot;

class WeakPointerID {
public:
    WeakPointerID() = default;
    // A copy is a different object: weak pointers to the original do not follow it.
    WeakPointerID(const WeakPointerID&) {}
    WeakPointerID& operator=(const WeakPointerID&) { return *this; }
    virtual ~WeakPointerID();

    WeakPointerSlot* mpWeakPointerSlot = nullptr;  // null until the first weak pointer is made
};
