#pragma once
// How foundation templates (containers, callbacks) name the type description of their element
// or argument type without depending on the type-description library, which sits above them.
// That library fills the hooks: per type, the getter of that type's description (set when it
// describes a container or callback of T), and once, a lookup by run-time type for the rest.
// In programs without it every answer is null.

#include <typeinfo>

class MetaClassDescription;

using MetaDescriptionLookup = MetaClassDescription* (*)(const std::type_info&);

// Set by the type-description library at start-up; null until then.
inline constinit MetaDescriptionLookup gMetaDescriptionLookup = nullptr;

template <class T>
struct MetaDescriptionHook {
    using Getter = MetaClassDescription* (*)();
    static inline constinit Getter sGetter = nullptr;

    static MetaClassDescription* Get()
    {
        if (sGetter != nullptr)
            return sGetter();
        return gMetaDescriptionLookup != nullptr ? gMetaDescriptionLookup(typeid(T)) : nullptr;
    }
};

// Whether type describes T; a T nobody has described matches nothing.
template <class T>
bool IsDescriptionOf(const MetaClassDescription* type)
{
    const MetaClassDescription* described = MetaDescriptionHook<T>::Get();
    return described != nullptr && described == type;
}
