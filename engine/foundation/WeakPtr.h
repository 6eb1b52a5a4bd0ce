#pragma once
// A reference that does not keep its target alive and reads null once the target is destroyed.
// T derives from WeakPointerID. One pointer wide; reading never touches a dead target.

#include "foundation/WeakPointerID.h"
#include "foundation/WeakPointerSlot.h"

template <class T>
class WeakPtr {
public:
    WeakPtr() = default;
    WeakPtr(T* obj) { *this = obj; }
    WeakPtr(const WeakPtr& other) : mpSlot(other.mpSlot)
    {
        if (mpSlot != nullptr)
            ++mpSlot->mCount;
    }
    ~WeakPtr() { Reset(); }

    // The new slot is taken before the old one is let go, so rebinding the same target leaves
    // the count as it was.
    WeakPtr& operator=(T* obj)
    {
        WeakPointerSlot* slot = nullptr;
        if (obj != nullptr) {
            WeakPointerID* id = obj;
            slot = id->mpWeakPointerSlot;
            if (slot != nullptr)
                ++slot->mCount;
            else
                id->mpWeakPointerSlot = slot = WeakPointerSlot::Take(id);
        }
        WeakPointerSlot* old = mpSlot;
        mpSlot = slot;
        WeakPointerSlot::Release(old);
        return *this;
    }
    WeakPtr& operator=(const WeakPtr& other)
    {
        if (other.mpSlot != nullptr)
            ++other.mpSlot->mCount;
        WeakPointerSlot* old = mpSlot;
        mpSlot = other.mpSlot;
        WeakPointerSlot::Release(old);
        return *this;
    }

    void Reset()
    {
        WeakPointerSlot* old = mpSlot;
        mpSlot = nullptr;
        WeakPointerSlot::Release(old);
    }

    T* Get() const { return mpSlot != nullptr ? static_cast<T*>(mpSlot->mpObject) : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    operator T*() const { return Get(); }

    WeakPointerSlot* GetSlot() const { return mpSlot; }

private:
    WeakPointerSlot* mpSlot = nullptr;
};
