#pragma once
// The text that names a keyed container's entry: the key converted to text. String keys are their
// own text and untyped pointers have none; every other key type goes through the type
// descriptions' text conversion, which the type-description library installs here. Without it,
// integer keys still print in decimal and the rest are unnamed.

#include "foundation/MetaDescriptionHook.h"
#include "foundation/String.h"

#include "foundation/FillSite.h"

#include <type_traits>

// Writes the text of the key at key (described by desc) into out; false when the type has none.
using ContainerKeyToText = bool (*)(const void* key, MetaClassDescription* desc, String& out);

// Set by the type-description library at start-up; null until then.
extern ContainerKeyToText gContainerKeyToText;
void SetContainerKeyToText(ContainerKeyToText hook, FillSite where = FillSite::Here());

template <class K>
String ContainerKeyName(const K& key)
{
    if constexpr (std::is_same_v<K, String>) {
        return key;
    } else if constexpr (std::is_same_v<K, void*> || std::is_same_v<K, const void*>) {
        return String();
    } else {
        String text;
        if (gContainerKeyToText != nullptr && gContainerKeyToText(&key, MetaDescriptionHook<K>::Get(), text))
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
