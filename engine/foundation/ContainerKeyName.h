#pragma once
// The text that names a keyed container's entry: the key converted to text. String keys are their
// own text and untyped pointers have none; every other key type goes through the type
// descriptions' text conversion (FoundationJoints.ContainerKeyToText). Where that has no text,
// integer keys still print in decimal and the rest are unnamed.

#include "foundation/FoundationJoints.h"
#include "foundation/MetaDescriptionHook.h"
#include "foundation/String.h"

#include <type_traits>

template <class K>
String ContainerKeyName(const K& key)
{
    if constexpr (std::is_same_v<K, String>) {
        return key;
    } else if constexpr (std::is_same_v<K, void*> || std::is_same_v<K, const void*>) {
        return String();
    } else {
        String text;
        if (FoundationJoints::Get().ContainerKeyToText(&key, MetaDescriptionHook<K>::Get(), text))
            return text;
        if constexpr (std::is_integral_v<K> && std::is_signed_v<K> && sizeof(K) <= 4)
            return String::ConstructFromInt(int32_t(key));
        else if constexpr (std::is_integral_v<K> && sizeof(K) <= 4)
            return String::ConstructFromUnsigned(uint32_t(key));
        else if constexpr (std::is_integral_v<K>)
            return String::ConstructFromUInt64(uint64_t(key));
        return String();
    }
}
