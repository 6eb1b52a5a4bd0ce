#pragma once
// How foundation templates (containers, callbacks) name the type description of their element
// or argument type without depending on the type-description library, which sits above them.
// That library fills the hook per type: the getter of that type's description, set when it
// describes a container or callback of T. In programs without it every answer is null.

class MetaClassDescription;

template <class T>
struct MetaDescriptionHook {
    using Getter = MetaClassDescription* (*)();
    static inline constinit Getter sGetter = nullptr;

    static MetaClassDescription* Get() { return sGetter != nullptr ? sGetter() : nullptr; }
};

// Whether type describes T; a T nobody has described matches nothing.
template <class T>
bool IsDescriptionOf(const MetaClassDescription* type)
{
    const MetaClassDescription* described = MetaDescriptionHook<T>::Get();
    return described != nullptr && described == type;
}
