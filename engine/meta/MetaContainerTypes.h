#pragma once
// Descriptions of the containers. Every described DCArray, Map, Set and List stores itself as a
// signed 32-bit count followed by its elements (Map: each key, then its value), each through its
// own type's serialization; the container puts nothing around an element. Reading appends to what
// the container already holds. A stored count that is negative or larger than the bytes left in
// the stream reads nothing and marks the stream unusable.
//
// Describing a container of T needs MetaType<T> (and MetaType<K> for a map's key). Map and Set
// with std::less are named "class Map<K,V,struct std::less<K> >"; another ordering type needs a
// MetaType of its own for its name.

#include "foundation/ContainerInterface.h"
#include "foundation/DCArray.h"
#include "foundation/List.h"
#include "foundation/Map.h"
#include "foundation/Set.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaType.h"

#include <cstring>
#include <functional>
#include <new>
#include <type_traits>

template <>
struct MetaType<ContainerInterface> {
    static const char* TypeInfoName() { return "class ContainerInterface"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

namespace Meta {

// Reads a container's stored count. False, with the stream marked unusable, when the count
// cannot be read, is negative, or exceeds what is left of the stream (every stored element takes
// at least one byte).
bool ReadContainerCount(MetaStream& stream, int32_t& count, const char* container);
bool WriteContainerCount(MetaStream& stream, int32_t count);

// How many of the left elements of a stored array to read next, after done were read. When the
// bytes left in the stream could hold them as they lie in memory, all of them: that block is no
// larger than the data. Otherwise a small first batch, then as many as were read so far, so that
// a count the data does not back costs memory only for the elements actually read.
inline int32_t ArrayReadBatch(int32_t left, int32_t done, MetaStream& stream, size_t elementSize)
{
    if (int64_t(left) * int64_t(elementSize) <= int64_t(stream.GetRemainingBytes()))
        return left;
    const int32_t next = done < 64 ? 64 : done;
    return left < next ? left : next;
}

// Reads count elements into the unmade slots at first. When the stream holds them as this build's
// memory image, one transfer fills every byte and nothing is made first (a failed transfer leaves
// default elements); otherwise each slot gets a default element that its operation 20 reads into.
template <class T>
int ReadElementsInto(T* first, int32_t count, MetaClassDescription* type, MetaStream& stream)
{
    if constexpr (std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>) {
        if (int32_t(sizeof(T)) == type->mClassSize && ReadsInOneTransfer(type, count, stream)) {
            const int bytes = int(int64_t(count) * int64_t(sizeof(T)));
            if (stream.ReadData(first, bytes) == bytes)
                return eMetaOp_Succeed;
            for (int32_t i = 0; i < count; ++i)
                ::new (static_cast<void*>(first + i)) T();
            return eMetaOp_Fail;
        }
    }
    for (int32_t i = 0; i < count; ++i)
        ::new (static_cast<void*>(first + i)) T();
    return SerializeElements(first, count, type, stream);
}

// Operation 20, 15 or 9 of an element through its type (the default when it has none).
inline int ElementOperation(const void* element, MetaClassDescription* type, int32_t id, void* userData)
{
    return PerformOperation(const_cast<void*>(element), type, nullptr, id, userData);
}

// The shared body of DCArray's reading from text: the pieces between commas, each converted by
// the element type's operation 10 and appended.
int DCArrayFromString(ContainerInterface& array, MetaClassDescription* elementType, const String& text);

// The name of a map's or set's ordering type.
template <class Less>
struct LessTypeName {
    static const char* Get() { return MetaType<Less>::TypeInfoName(); }
};
template <class K>
struct LessTypeName<std::less<K>> {
    static const char* Get() { return TemplateTypeName("struct std::less", {MetaType<K>::TypeInfoName()}); }
};

// ---- DCArray ----

template <class T>
int DCArraySerialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& array = *static_cast<DCArray<T>*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    MetaClassDescription* type = GetMetaClassDescription<T>();
    if (stream.GetMode() != MetaStream::eMode_Read) {
        if (!WriteContainerCount(stream, array.mSize))
            return eMetaOp_Fail;
        return SerializeElements(array.mpStorage, array.mSize, type, stream);
    }
    int32_t count = 0;
    if (!ReadContainerCount(stream, count, "DCArray"))
        return eMetaOp_Fail;
    // Read in batches (ArrayReadBatch); elements already held stay in front.
    int result = eMetaOp_Succeed;
    for (int32_t done = 0; done < count;) {
        const int32_t batch = ArrayReadBatch(count - done, done, stream, sizeof(T));
        if (array.mSize > INT32_MAX - batch ||
            (array.mCapacity < array.mSize + batch && !array.SetCapacity(array.mSize + batch))) {
            stream.MarkUnusable("no room for a stored array");
            return eMetaOp_Fail;
        }
        if (ReadElementsInto(array.mpStorage + array.mSize, batch, type, stream) == eMetaOp_Fail)
            result = eMetaOp_Fail;
        array.mSize += batch;
        if (stream.IsFailed())
            return eMetaOp_Fail;
        done += batch;
    }
    return result;
}

template <class T>
int DCArrayObjectState(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& array = *static_cast<DCArray<T>*>(object);
    MetaClassDescription* type = GetMetaClassDescription<T>();
    int result = eMetaOp_Succeed;
    for (const T& element : array) {
        if (ElementOperation(&element, type, eMetaOp_ObjectState, userData) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return result;
}

template <class T>
int DCArrayEquivalence(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& array = *static_cast<DCArray<T>*>(object);
    auto* eq = static_cast<MetaEquivalence*>(userData);
    const auto& other = *static_cast<const DCArray<T>*>(eq->mpOther);
    eq->mbEqual = array.mSize == other.mSize;
    MetaClassDescription* type = GetMetaClassDescription<T>();
    for (int32_t i = 0; eq->mbEqual && i < array.mSize; ++i) {
        MetaEquivalence element{false, &other[i]};
        ElementOperation(&array[i], type, eMetaOp_Equivalence, &element);
        eq->mbEqual = element.mbEqual;
    }
    return eMetaOp_Succeed;
}

template <class T>
int DCArrayFromStringOp(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (userData == nullptr)
        return eMetaOp_Fail;
    return DCArrayFromString(*static_cast<DCArray<T>*>(object), GetMetaClassDescription<T>(),
                             *static_cast<const String*>(userData));
}

// ---- Map ----

template <class K, class V, class Less, class A = StdAllocator<std::pair<const K, V>>>
int MapSerialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& map = *static_cast<Map<K, V, Less, A>*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    MetaClassDescription* keyType = GetMetaClassDescription<K>();
    MetaClassDescription* valueType = GetMetaClassDescription<V>();
    int result = eMetaOp_Succeed;
    if (stream.GetMode() != MetaStream::eMode_Read) {
        if (!WriteContainerCount(stream, int32_t(map.size())))
            return eMetaOp_Fail;
        for (auto& entry : map) {
            if (ElementOperation(&entry.first, keyType, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
                result = eMetaOp_Fail;
            if (ElementOperation(&entry.second, valueType, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
                result = eMetaOp_Fail;
        }
        return result;
    }
    int32_t count = 0;
    if (!ReadContainerCount(stream, count, "Map"))
        return eMetaOp_Fail;
    for (int32_t i = 0; i < count && !stream.IsFailed(); ++i) {
        K key{};
        if (ElementOperation(&key, keyType, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
            result = eMetaOp_Fail;
        // A key stored twice keeps the value read last. Stored maps are in key order, so the
        // end is where a new key usually belongs.
        V& value = map.try_emplace(map.end(), key)->second;
        if (ElementOperation(&value, valueType, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return stream.IsFailed() ? eMetaOp_Fail : result;
}

template <class K, class V, class Less, class A = StdAllocator<std::pair<const K, V>>>
int MapObjectState(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& map = *static_cast<Map<K, V, Less, A>*>(object);
    MetaClassDescription* keyType = GetMetaClassDescription<K>();
    MetaClassDescription* valueType = GetMetaClassDescription<V>();
    int result = eMetaOp_Succeed;
    for (auto& entry : map) {
        if (ElementOperation(&entry.first, keyType, eMetaOp_ObjectState, userData) == eMetaOp_Fail)
            result = eMetaOp_Fail;
        if (ElementOperation(&entry.second, valueType, eMetaOp_ObjectState, userData) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return result;
}

// ---- Set ----

template <class T, class Less>
int SetSerialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& set = *static_cast<Set<T, Less>*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    MetaClassDescription* type = GetMetaClassDescription<T>();
    int result = eMetaOp_Succeed;
    if (stream.GetMode() != MetaStream::eMode_Read) {
        if (!WriteContainerCount(stream, int32_t(set.size())))
            return eMetaOp_Fail;
        for (const T& element : set) {
            if (ElementOperation(&element, type, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
                result = eMetaOp_Fail;
        }
        return result;
    }
    int32_t count = 0;
    if (!ReadContainerCount(stream, count, "Set"))
        return eMetaOp_Fail;
    for (int32_t i = 0; i < count && !stream.IsFailed(); ++i) {
        T element{};
        if (ElementOperation(&element, type, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
            result = eMetaOp_Fail;
        set.insert(set.end(), std::move(element));
    }
    return stream.IsFailed() ? eMetaOp_Fail : result;
}

// ---- List ----

template <class T>
int ListSerialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& list = *static_cast<List<T>*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    MetaClassDescription* type = GetMetaClassDescription<T>();
    int result = eMetaOp_Succeed;
    if (stream.GetMode() != MetaStream::eMode_Read) {
        if (!WriteContainerCount(stream, int32_t(list.size())))
            return eMetaOp_Fail;
        for (const T& element : list) {
            if (ElementOperation(&element, type, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
                result = eMetaOp_Fail;
        }
        return result;
    }
    int32_t count = 0;
    if (!ReadContainerCount(stream, count, "List"))
        return eMetaOp_Fail;
    for (int32_t i = 0; i < count && !stream.IsFailed(); ++i) {
        T& element = list.emplace_back();
        if (ElementOperation(&element, type, eMetaOp_Serialize, &stream) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return stream.IsFailed() ? eMetaOp_Fail : result;
}

template <class T>
int ListObjectState(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& list = *static_cast<List<T>*>(object);
    MetaClassDescription* type = GetMetaClassDescription<T>();
    int result = eMetaOp_Succeed;
    for (const T& element : list) {
        if (ElementOperation(&element, type, eMetaOp_ObjectState, userData) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return result;
}

MetaClassDescription* ContainerInterfaceDescription();

// The "Baseclass_ContainerInterface" record of a container type C.
template <class C>
void AddContainerBase(MetaClassDescription& d, MetaMemberDescription& base)
{
    InitMember(base, "Baseclass_ContainerInterface", BaseOffsetIn<C, ContainerInterface>(), MemberFlag_BaseClass,
               &ContainerInterfaceDescription);
    d.AddMember(&base);
}

} // namespace Meta

template <class T>
struct MetaType<DCArray<T>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_Container;
    static const char* TypeInfoName() { return Meta::TemplateTypeName("class DCArray", {MetaType<T>::TypeInfoName()}); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        MetaDescriptionHook<T>::sGetter = &GetMetaClassDescription<T>;
        static MetaMemberDescription sBase, sSize, sCapacity;
        Meta::AddContainerBase<DCArray<T>>(d, sBase);
        Meta::InitMember(sSize, "mSize", Meta::OffsetIn(&DCArray<T>::mSize), 0, &GetMetaClassDescription<int>);
        Meta::InitMember(sCapacity, "mCapacity", Meta::OffsetIn(&DCArray<T>::mCapacity), 0,
                         &GetMetaClassDescription<int>);
        d.AddMember(&sSize);
        d.AddMember(&sCapacity);
        static MetaOperationDescription sNodes[] = {
            {eMetaOp_Serialize, &Meta::DCArraySerialize<T>, nullptr},
            {eMetaOp_ObjectState, &Meta::DCArrayObjectState<T>, nullptr},
            {eMetaOp_Equivalence, &Meta::DCArrayEquivalence<T>, nullptr},
            {eMetaOp_FromString, &Meta::DCArrayFromStringOp<T>, nullptr},
            // Arrays have no text of their own: the output is left as it is.
            {eMetaOp_ToString, &Meta::MetaOperation_Return1, nullptr},
        };
        for (MetaOperationDescription& node : sNodes)
            d.InstallSpecializedMetaOperation(&node);
    }
};

// Where a map keeps its nodes is not part of its name: the stored form is the same.
template <class K, class V, class Less, class A>
struct MetaType<Map<K, V, Less, A>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_Container;
    static const char* TypeInfoName()
    {
        return Meta::TemplateTypeName("class Map", {MetaType<K>::TypeInfoName(), MetaType<V>::TypeInfoName(),
                                                    Meta::LessTypeName<Less>::Get()});
    }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        MetaDescriptionHook<K>::sGetter = &GetMetaClassDescription<K>;
        MetaDescriptionHook<V>::sGetter = &GetMetaClassDescription<V>;
        static MetaMemberDescription sBase;
        Meta::AddContainerBase<Map<K, V, Less, A>>(d, sBase);
        static MetaOperationDescription sNodes[] = {
            {eMetaOp_Serialize, &Meta::MapSerialize<K, V, Less, A>, nullptr},
            {eMetaOp_ObjectState, &Meta::MapObjectState<K, V, Less, A>, nullptr},
        };
        for (MetaOperationDescription& node : sNodes)
            d.InstallSpecializedMetaOperation(&node);
    }
};

template <class T, class Less>
struct MetaType<Set<T, Less>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_Container;
    static const char* TypeInfoName()
    {
        return Meta::TemplateTypeName("class Set", {MetaType<T>::TypeInfoName(), Meta::LessTypeName<Less>::Get()});
    }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        MetaDescriptionHook<T>::sGetter = &GetMetaClassDescription<T>;
        static MetaMemberDescription sBase;
        Meta::AddContainerBase<Set<T, Less>>(d, sBase);
        static MetaOperationDescription sNode = {eMetaOp_Serialize, &Meta::SetSerialize<T, Less>, nullptr};
        d.InstallSpecializedMetaOperation(&sNode);
    }
};

template <class T>
struct MetaType<List<T>> {
    static const char* TypeInfoName() { return Meta::TemplateTypeName("class List", {MetaType<T>::TypeInfoName()}); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaOperationDescription sNodes[] = {
            {eMetaOp_Serialize, &Meta::ListSerialize<T>, nullptr},
            {eMetaOp_ObjectState, &Meta::ListObjectState<T>, nullptr},
        };
        for (MetaOperationDescription& node : sNodes)
            d.InstallSpecializedMetaOperation(&node);
    }
};
