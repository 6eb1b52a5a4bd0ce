#pragma once
// The engine's growable array: a contiguous block of T from the engine heap with a count and a
// capacity. It owns its elements and copies deeply; a copy keeps the source's spare capacity.
// Appending grows by max(capacity, 10) and the interface's insertion by max(capacity, 4), both
// doubling from there, so appending is amortised constant time. Elements that can only be moved
// (textures, which own device objects) are allowed: such an array is not copied, and the
// interface's add and set with a value refuse with a console line.

#include "foundation/ConsoleReport.h"
#include "foundation/ContainerInterface.h"
#include "foundation/Heap.h"
#include "foundation/MetaDescriptionHook.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

template <class T>
class DCArray : public ContainerInterface {
public:
    DCArray() = default;
    DCArray(const DCArray& src)
        requires std::is_copy_constructible_v<T>;
    DCArray(DCArray&& src) noexcept
        : ContainerInterface(), mSize(src.mSize), mCapacity(src.mCapacity), mpStorage(src.mpStorage)
    {
        src.mSize = src.mCapacity = 0;
        src.mpStorage = nullptr;
    }
    DCArray& operator=(const DCArray& src)
        requires std::is_copy_constructible_v<T>;
    DCArray& operator=(DCArray&& src) noexcept;
    ~DCArray();

    // Appends a copy of value (which may be an element of this array).
    void AppendElement(const T& value)
    {
        // All three members are read before the store: an element store may alias them, and the
        // slow path gets them as separate values and gives back only the new block, so an array
        // the caller keeps in registers stays there, each member in its own.
        const int32_t size = mSize;
        const int32_t capacity = mCapacity;
        T* const storage = mpStorage;
        if (size != capacity) [[likely]] {
            ::new (static_cast<void*>(storage + size)) T(value);
            mSize = size + 1;
            return;
        }
        T* grown;
        if constexpr (kPassByValue) {
            // A small value goes by copy, so the caller's variable need not live in memory.
            grown = AppendGrowingValue(storage, size, capacity, value);
        } else {
            grown = AppendGrowing(storage, size, capacity, value);
        }
        if (grown != nullptr) {
            mpStorage = grown;
            mCapacity = capacity + GrowthStep(capacity, kAppendStep);
            mSize = size + 1;
        }
    }
    // Appends a default element, growing as the interface's insertion does; the element-wise
    // reader fills it. Null when the storage cannot grow.
    T* AddDefaultElement();
    // Sets the capacity to exactly n slots (n >= mSize keeps every element; less keeps the first
    // n). False, and nothing changes, when the block cannot be had.
    bool SetCapacity(int n);

    T& operator[](int i) { return mpStorage[i]; }
    const T& operator[](int i) const { return mpStorage[i]; }
    T* begin() { return mpStorage; }
    T* end() { return mpStorage + mSize; }
    const T* begin() const { return mpStorage; }
    const T* end() const { return mpStorage + mSize; }
    int GetSize() const { return mSize; }
    bool IsEmpty() const { return mSize == 0; }
    // The first element equal to value (by T's ==), or -1.
    template <class U>
    int IndexOf(const U& value) const
    {
        for (int i = 0; i < mSize; ++i) {
            if (mpStorage[i] == value)
                return i;
        }
        return -1;
    }
    template <class U>
    bool Contains(const U& value) const
    {
        return IndexOf(value) >= 0;
    }

    MetaClassDescription* GetContainerDataClassDescription() override { return MetaDescriptionHook<T>::Get(); }
    int GetNumElements() override { return mSize; }
    String GetElementName(int i) override { return String::ConstructFromInt(i); }
    void* GetElement(int i) override;
    // n = 0 empties the array; otherwise the capacity grows by n and the array holds n elements:
    // dropped ones are destroyed and new ones default-constructed.
    void Resize(int n) override;
    void ClearElements() override;
    // An index at or past the end removes the last element; a negative one removes nothing.
    void RemoveElement(int i) override;
    void AddElement(int i, const void* key, const void* value, MetaClassDescription* valueDesc) override;
    void SetElement(int i, const void* key, const void* value, MetaClassDescription* valueDesc) override;

    int32_t mSize = 0;
    int32_t mCapacity = 0;
    T* mpStorage = nullptr;

private:
    static constexpr bool kPassByValue = std::is_trivially_copyable_v<T> && sizeof(T) <= 2 * sizeof(void*);
    // Growing cannot throw unless copying an element can; saying so spares a caller's loop the
    // unwinding path that would keep the array in memory.
    static constexpr bool kNothrowCopy = std::is_nothrow_copy_constructible_v<T>;

    // The members as plain values, for the growth code that works without the array's address.
    struct Block {
        T* storage;
        int32_t size;
        int32_t capacity;
    };

    bool Grow(int minimumStep);
    static bool GrowBlock(Block& block, int minimumStep);
    static bool SetBlockCapacity(Block& block, int n);
    static constexpr int32_t kAppendStep = 10;
    static constexpr int32_t GrowthStep(int32_t capacity, int32_t minimumStep)
    {
        return capacity > minimumStep ? capacity : minimumStep;
    }
    // The grown block holding the given elements and a copy of value after them (the old block is
    // freed), or null when the array cannot grow and nothing changed.
    [[gnu::noinline, gnu::cold]] static T* AppendGrowing(T* storage, int32_t size, int32_t capacity,
                                                         const T& value) noexcept(kNothrowCopy);
    [[gnu::noinline, gnu::cold]] static T* AppendGrowingValue(T* storage, int32_t size, int32_t capacity,
                                                              T value) noexcept(kNothrowCopy)
    {
        return AppendGrowing(storage, size, capacity, value);
    }
    // Elements are exactly T, so their destruction needs no virtual dispatch (containers have none).
    static void DestroyRange(T* storage, int from, int to)
    {
        for (int k = from; k < to; ++k)
            storage[k].T::~T();
    }
    void DestroyRange(int from, int to) { DestroyRange(mpStorage, from, to); }
    bool Holds(const void* p) const
    {
        return p >= static_cast<const void*>(mpStorage) && p < static_cast<const void*>(mpStorage + mCapacity);
    }
};

template <class T>
DCArray<T>::DCArray(const DCArray& src)
    requires std::is_copy_constructible_v<T>
    : ContainerInterface()
{
    const int capacity = src.mCapacity < 0 ? 0 : src.mCapacity;
    if (capacity > 0 && SetCapacity(capacity)) {
        for (int k = 0; k < src.mSize; ++k)
            ::new (static_cast<void*>(mpStorage + k)) T(src.mpStorage[k]);
        mSize = src.mSize;
    }
}

template <class T>
DCArray<T>& DCArray<T>::operator=(const DCArray& src)
    requires std::is_copy_constructible_v<T>
{
    if (this == &src)
        return *this;
    ClearElements();
    if (mCapacity < src.mSize && !SetCapacity(src.mCapacity))
        return *this;
    for (int k = 0; k < src.mSize; ++k)
        ::new (static_cast<void*>(mpStorage + k)) T(src.mpStorage[k]);
    mSize = src.mSize;
    return *this;
}

template <class T>
DCArray<T>& DCArray<T>::operator=(DCArray&& src) noexcept
{
    if (this != &src) {
        DestroyRange(0, mSize);
        GetHeap().Free(mpStorage);
        mSize = std::exchange(src.mSize, 0);
        mCapacity = std::exchange(src.mCapacity, 0);
        mpStorage = std::exchange(src.mpStorage, nullptr);
    }
    return *this;
}

template <class T>
DCArray<T>::~DCArray()
{
    DestroyRange(0, mSize);
    mSize = 0;
    GetHeap().Free(mpStorage);
}

template <class T>
bool DCArray<T>::SetCapacity(int n)
{
    Block block{mpStorage, mSize, mCapacity};
    if (!SetBlockCapacity(block, n))
        return false;
    mpStorage = block.storage;
    mSize = block.size;
    mCapacity = block.capacity;
    return true;
}

template <class T>
bool DCArray<T>::SetBlockCapacity(Block& block, int n)
{
    if (n < 0)
        n = 0;
    T* storage = nullptr;
    if (n > 0) {
        const uint64_t bytes = uint64_t(n) * sizeof(T);
        storage = bytes <= 0xFFFFFFFFu ? static_cast<T*>(GetHeap().Alloc(uint32_t(bytes))) : nullptr;
        if (storage == nullptr) {
            ConsoleReport(nullptr, "DCArray: no memory for %d elements", n);
            return false;
        }
    }
    const int kept = block.size < n ? block.size : n;
    if constexpr (std::is_trivially_copyable_v<T>) {
        if (kept > 0)
            std::memcpy(static_cast<void*>(storage), block.storage, size_t(kept) * sizeof(T));
    } else {
        for (int k = 0; k < kept; ++k)
            ::new (static_cast<void*>(storage + k)) T(std::move(block.storage[k]));
        DestroyRange(block.storage, 0, block.size);
    }
    GetHeap().Free(block.storage);
    block.storage = storage;
    block.capacity = n;
    block.size = kept;
    return true;
}

template <class T>
bool DCArray<T>::Grow(int minimumStep)
{
    Block block{mpStorage, mSize, mCapacity};
    if (!GrowBlock(block, minimumStep))
        return false;
    mpStorage = block.storage;
    mSize = block.size;
    mCapacity = block.capacity;
    return true;
}

template <class T>
bool DCArray<T>::GrowBlock(Block& block, int minimumStep)
{
    const int step = GrowthStep(block.capacity, minimumStep);
    if (block.capacity > INT32_MAX - step) {
        ConsoleReport(nullptr, "DCArray: cannot grow past %d elements", block.capacity);
        return false;
    }
    return SetBlockCapacity(block, block.capacity + step);
}

template <class T>
T* DCArray<T>::AppendGrowing(T* storage, int32_t size, int32_t capacity, const T& value) noexcept(kNothrowCopy)
{
    // The value may live in the block that growing frees.
    T copy(value);
    Block block{storage, size, capacity};
    if (!GrowBlock(block, kAppendStep))
        return nullptr;
    ::new (static_cast<void*>(block.storage + block.size)) T(std::move(copy));
    return block.storage;
}

template <class T>
T* DCArray<T>::AddDefaultElement()
{
    if (mSize == mCapacity && !Grow(4))
        return nullptr;
    T* element = ::new (static_cast<void*>(mpStorage + mSize)) T();
    ++mSize;
    return element;
}

template <class T>
void* DCArray<T>::GetElement(int i)
{
    if (i < 0 || i >= mSize) {
        ReportContainerIndex("DCArray::GetElement", i, mSize);
        return nullptr;
    }
    return mpStorage + i;
}

template <class T>
void DCArray<T>::Resize(int n)
{
    if (n < 0 || (n > 0 && mCapacity > INT32_MAX - n)) {
        ReportContainerIndex("DCArray::Resize", n, mSize);
        return;
    }
    if (n == 0) {
        ClearElements();
        return;
    }
    if (!SetCapacity(mCapacity + n))
        return;
    if (n < mSize)
        DestroyRange(n, mSize);
    for (int k = mSize; k < n; ++k)
        ::new (static_cast<void*>(mpStorage + k)) T();
    mSize = n;
}

template <class T>
void DCArray<T>::ClearElements()
{
    DestroyRange(0, mSize);
    mSize = 0;
}

template <class T>
void DCArray<T>::RemoveElement(int i)
{
    if (mSize == 0)
        return;
    if (i < 0) {
        ReportContainerIndex("DCArray::RemoveElement", i, mSize);
        return;
    }
    for (int k = i; k < mSize - 1; ++k)
        mpStorage[k] = std::move(mpStorage[k + 1]);
    --mSize;
    mpStorage[mSize].T::~T();
}

template <class T>
void DCArray<T>::AddElement(int i, const void* key, const void* value, MetaClassDescription* valueDesc)
{
    if (i < 0 || i > mSize) {
        ReportContainerIndex("DCArray::AddElement", i, mSize);
        return;
    }
    if constexpr (!std::is_copy_constructible_v<T>) {
        if (value != nullptr) {
            ConsoleReport(nullptr, "DCArray::AddElement: these elements cannot be copied");
            return;
        }
    }
    if (mSize == mCapacity) {
        if constexpr (std::is_copy_constructible_v<T>) {
            if (value != nullptr && Holds(value)) {
                // The value is one of ours and growing frees the block it is in.
                T copy(*static_cast<const T*>(value));
                if (!Grow(4))
                    return;
                AddElement(i, key, &copy, valueDesc);
                return;
            }
        }
        if (!Grow(4))
            return;
    }
    ::new (static_cast<void*>(mpStorage + mSize)) T();
    ++mSize;
    if (value != nullptr && Holds(value) && static_cast<const T*>(value) >= mpStorage + i) {
        // Shifting moves the value's element one slot up.
        value = static_cast<const T*>(value) + 1;
    }
    for (int k = mSize - 1; k > i; --k)
        mpStorage[k] = std::move(mpStorage[k - 1]);
    SetElement(i, key, value, valueDesc);
}

template <class T>
void DCArray<T>::SetElement(int i, const void* /*key*/, const void* value, MetaClassDescription* /*valueDesc*/)
{
    if (i < 0 || i >= mSize) {
        ReportContainerIndex("DCArray::SetElement", i, mSize);
        return;
    }
    if (value == nullptr) {
        mpStorage[i] = T();
    } else if constexpr (std::is_copy_constructible_v<T>) {
        mpStorage[i] = *static_cast<const T*>(value);
    } else {
        ConsoleReport(nullptr, "DCArray::SetElement: these elements cannot be copied");
    }
}
