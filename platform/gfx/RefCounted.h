#pragma once
// The count of references the device objects keep: made with one, gone at the last Release.

#include <cstdint>

namespace gfx {

class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    uint32_t AddRef() { return ++mRefCount; }
    uint32_t Release()
    {
        const uint32_t left = --mRefCount;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

private:
    uint32_t mRefCount = 1;
};

} // namespace gfx
