#pragma once
// The description of SArray<T,N>: named "class SArray<T,N>", no members; stored as its N elements
// one after the other through T's own serialization, without a count.

#include "foundation/SArray.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaType.h"

#include <cstdio>

namespace Meta {

template <class T, int N>
int SArraySerialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    auto& array = *static_cast<SArray<T, N>*>(object);
    return SerializeElements(array.mData, N, GetMetaClassDescription<T>(), *static_cast<MetaStream*>(userData));
}

} // namespace Meta

template <class T, int N>
struct MetaType<SArray<T, N>> {
    static const char* TypeInfoName()
    {
        static char sCount[12];
        std::snprintf(sCount, sizeof(sCount), "%d", N);
        return Meta::TemplateTypeName("class SArray", {MetaType<T>::TypeInfoName(), sCount});
    }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaOperationDescription sSerialize = {eMetaOp_Serialize, &Meta::SArraySerialize<T, N>, nullptr};
        d.InstallSpecializedMetaOperation(&sSerialize);
    }
};
