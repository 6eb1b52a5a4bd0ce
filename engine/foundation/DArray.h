#pragma once
// A growable array of plain elements (numbers, pointers) on the engine heap: a count, a capacity
// and the block, without the container interface. Emptying keeps the block, so an array that is
// filled and emptied again and again allocates only while it grows.

#include "foundation/ConsoleReport.h"
#include "foundation/Heap.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T>
class DArray {
    static_assert(std::is_trivially_copyable_v<T>, "DArray holds plain elements only");

public:
    DArray() = default;
    // A copy keeps the source's capacity; an empty source gives an array without a block.
    DArray(const DArray& src)
    {
        if (src.mSize > 0 && Reserve(src.mCapacity > src.mSize ? src.mCapacity : src.mSize)) {
            std::memcpy(static_cast<void*>(mpStorage), src.mpStorage, size_t(src.mSize) * sizeof(T));
            mSize = src.mSize;
        }
    }
    // Never shrinks: a block smaller than the source's capacity is given up and one of the
    // larger capacity taken. The capacity only counts what a block holds, so an array that
    // ends without one has none.
    DArray& operator=(const DArray& src)
    {
        if (this == &src)
            return *this;
        mSize = 0;
        if (mpStorage != nullptr && mCapacity < src.mCapacity) {
            GetHeap().Free(mpStorage);
            mpStorage = nullptr;
            mCapacity = 0;
        }
        if (src.mSize > 0 && Reserve(src.mCapacity > src.mSize ? src.mCapacity : src.mSize)) {
            std::memcpy(static_cast<void*>(mpStorage), src.mpStorage, size_t(src.mSize) * sizeof(T));
            mSize = src.mSize;
        }
        return *this;
    }
    ~DArray()
    {
        mSize = 0;
        GetHeap().Free(mpStorage);
    }

    // Appends a copy of value, growing a full array by its capacity (8 when it has none); false
    // (nothing changes) when the array cannot grow.
    bool Add(T value)
    {
        if (mSize == mCapacity) {
            const int32_t step = mCapacity > 0 ? mCapacity : 8;
            if (mCapacity > INT32_MAX - step || !Reserve(mCapacity + step))
                return false;
        }
        mpStorage[mSize++] = value;
        return true;
    }
    // Room for at least n elements; the elements stay.
    bool Reserve(int32_t n)
    {
        if (n <= mCapacity)
            return true;
        const uint64_t bytes = uint64_t(n) * sizeof(T);
        T* storage = bytes <= 0xFFFFFFFFu ? static_cast<T*>(GetHeap().Realloc(mpStorage, uint32_t(bytes))) : nullptr;
        if (storage == nullptr) {
            ConsoleReport(nullptr, "DArray: no memory for %d elements", n);
            return false;
        }
        mpStorage = storage;
        mCapacity = n;
        return true;
    }
    void Clear() { mSize = 0; }
    bool Contains(T value) const
    {
        for (int32_t i = 0; i < mSize; ++i) {
            if (mpStorage[i] == value)
                return true;
        }
        return false;
    }

    int32_t GetSize() const { return mSize; }
    bool IsEmpty() const { return mSize == 0; }
    T& operator[](int32_t i) { return mpStorage[i]; }
    const T& operator[](int32_t i) const { return mpStorage[i]; }
    T* begin() { return mpStorage; }
    T* end() { return mpStorage + mSize; }
    const T* begin() const { return mpStorage; }
    const T* end() const { return mpStorage + mSize; }

    int32_t mSize = 0;
    int32_t mCapacity = 0;
    T* mpStorage = nullptr;
};
