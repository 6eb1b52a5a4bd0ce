#pragma once
// The description of DArray<T>: members mSize and mCapacity; stored as a signed 32-bit count
// followed by each element through its own type's serialization (in one transfer for numbers;
// element types which store nothing of themselves, pointers among them, go one by one and never
// reach a file as bytes). A stored count is checked as for the other containers.

#include "foundation/DArray.h"
#include "meta/MetaContainerTypes.h"

#include <cstring>
#include <type_traits>

namespace Meta {

template <class T>
int DArraySerialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& array = *static_cast<DArray<T>*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    MetaClassDescription* type = GetMetaClassDescription<T>();
    if (stream.GetMode() != MetaStream::eMode_Read) {
        if (!WriteContainerCount(stream, array.mSize))
            return eMetaOp_Fail;
        return SerializeElements(array.mpStorage, array.mSize, type, stream);
    }
    if constexpr (std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>) {
        // The common case at once: the count and the records lie in the stream's copy of its
        // file, as this build's memory image. Anything else takes the way below from the count.
        int32_t stored = 0;
        if (const uint8_t* records = stream.PeekCountedRecords(stored, int(sizeof(T)))) {
            if (stored == 0) {
                stream.SkipPeeked(4);
                return eMetaOp_Succeed;
            }
            // Numbers need no look-up of version records.
            const bool number = type->mOperationTable[eMetaOp_Serialize] == &MetaOperation_SerializeMemoryImage &&
                                (type->mFlags & MetaFlag_NotSerialized) == 0;
            if (int32_t(sizeof(T)) == type->mClassSize && (number || ReadsInOneTransfer(type, stored, stream))) {
                if (array.mSize > INT32_MAX - stored || !array.Reserve(array.mSize + stored)) {
                    stream.MarkUnusable("no room for a stored array");
                    return eMetaOp_Fail;
                }
                std::memcpy(static_cast<void*>(array.mpStorage + array.mSize), records, size_t(stored) * sizeof(T));
                array.mSize += stored;
                stream.SkipPeeked(4 + int(size_t(stored) * sizeof(T)));
                return eMetaOp_Succeed;
            }
        }
    }
    int32_t count = 0;
    if (!ReadContainerCount(stream, count, "DArray"))
        return eMetaOp_Fail;
    // In batches as DCArray; an empty array ends with exactly the count read.
    int result = eMetaOp_Succeed;
    for (int32_t done = 0; done < count;) {
        const int32_t batch = ArrayReadBatch(count - done, done, stream, sizeof(T));
        if (array.mSize > INT32_MAX - batch || !array.Reserve(array.mSize + batch)) {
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
int DArrayObjectState(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& array = *static_cast<DArray<T>*>(object);
    MetaClassDescription* type = GetMetaClassDescription<T>();
    int result = eMetaOp_Succeed;
    for (T& element : array) {
        if (ElementOperation(&element, type, eMetaOp_ObjectState, userData) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return result;
}

} // namespace Meta

template <class T>
struct MetaType<DArray<T>> {
    static const char* TypeInfoName() { return Meta::TemplateTypeName("class DArray", {MetaType<T>::TypeInfoName()}); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        MetaDescriptionHook<T>::sGetter = &GetMetaClassDescription<T>;
        static MetaMemberDescription sSize, sCapacity;
        Meta::InitMember(sSize, "mSize", Meta::OffsetIn(&DArray<T>::mSize), 0, &GetMetaClassDescription<int>);
        Meta::InitMember(sCapacity, "mCapacity", Meta::OffsetIn(&DArray<T>::mCapacity), 0,
                         &GetMetaClassDescription<int>);
        d.AddMember(&sSize);
        d.AddMember(&sCapacity);
        static MetaOperationDescription sNodes[] = {
            {eMetaOp_Serialize, &Meta::DArraySerialize<T>, nullptr},
            {eMetaOp_ObjectState, &Meta::DArrayObjectState<T>, nullptr},
        };
        for (MetaOperationDescription& node : sNodes)
            d.InstallSpecializedMetaOperation(&node);
    }
};
