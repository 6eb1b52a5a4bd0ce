#pragma once
// The per-type getter of descriptions. Each described type supplies its name explicitly, as the
// undecorated form a Windows compiler's type information gives it (for example
// "class Map<class String,int,struct std::less<class String> >"): stored type symbols and version
// record names are hashes of that form, and our own compiler's type information spells it
// differently. Specialise MetaType<T> with
//   static const char* TypeInfoName();                       required; lives for the program
//   static constexpr uint32_t kAssignedFlags;                optional; assigned before Initialize
//   static void InitMetaDescription(MetaClassDescription&);  optional; extension, members,
//                                                            operations, further flags
//   static const MetaClassOperations* GetObjectOperations(); optional; else made from T

#include "foundation/Heap.h"
#include "foundation/MetaDescriptionHook.h"
#include "meta/MetaClassDescription.h"

#include <cstddef>
#include <initializer_list>
#include <new>
#include <type_traits>

template <class T>
struct MetaType;

namespace MetaDetail {

// A type aligned past what the heap gives brings its own new and delete, which place it.
template <class T>
void* NewObject()
{
    if constexpr (alignof(T) > alignof(std::max_align_t)) {
        return new T();
    } else {
        void* memory = GetHeap().Alloc(uint32_t(sizeof(T)));
        return memory ? ::new (memory) T() : nullptr;
    }
}
// The object is exactly a T (made by NewObject<T> or ConstructObject<T>): the qualified call
// destroys it without a virtual dispatch that containers, destroyed through their own type, lack.
template <class T>
void DeleteObject(void* object)
{
    static_cast<T*>(object)->T::~T();
    if constexpr (alignof(T) > alignof(std::max_align_t))
        T::operator delete(object, std::align_val_t(alignof(T)));
    else
        GetHeap().Free(object);
}
template <class T>
void ConstructObject(void* memory)
{
    ::new (memory) T();
}
template <class T>
void CopyConstructObject(void* memory, const void* source)
{
    ::new (memory) T(*static_cast<const T*>(source));
}
template <class T>
void DestroyObject(void* object)
{
    static_cast<T*>(object)->T::~T();
}

template <class T>
const MetaClassOperations* DefaultObjectOperations()
{
    if constexpr (std::is_default_constructible_v<T> && std::is_copy_constructible_v<T> && std::is_destructible_v<T>) {
        static constexpr MetaClassOperations sOperations{&NewObject<T>, &DeleteObject<T>, &ConstructObject<T>,
                                                         &CopyConstructObject<T>, &DestroyObject<T>, nullptr};
        return &sOperations;
    } else {
        return nullptr;
    }
}

} // namespace MetaDetail

template <class T>
MetaClassDescription* GetMetaClassDescription()
{
    static constinit MetaClassDescription sDescription;
    if (!sDescription.IsInitialized()) {
        using Traits = MetaType<T>;
        if constexpr (requires { Traits::kAssignedFlags; })
            sDescription.mFlags = Traits::kAssignedFlags;
        sDescription.Initialize(Traits::TypeInfoName());
        MetaDescriptionHook<T>::sGetter = &GetMetaClassDescription<T>;
        sDescription.mClassSize = int32_t(sizeof(T));
        if constexpr (requires { Traits::GetObjectOperations(); })
            sDescription.mpVTable = Traits::GetObjectOperations();
        else
            sDescription.mpVTable = MetaDetail::DefaultObjectOperations<T>();
        if constexpr (requires(MetaClassDescription& d) { Traits::InitMetaDescription(d); })
            Traits::InitMetaDescription(sDescription);
    }
    return &sDescription;
}

namespace Meta {

// The undecorated name of a template instance from the names of its arguments, as the type
// information spells it: "class Map<class String,int,struct std::less<class String> >" (no blank
// after a comma, one blank between two closing brackets). The text lives for the program.
const char* TemplateTypeName(const char* templateName, std::initializer_list<const char*> arguments);

// The name of a type declared inside another: "struct KeyframedValue<float>::Sample" from
// "struct", "KeyframedValue<float>" and "Sample". The text lives for the program.
const char* NestedTypeName(const char* keyword, const char* enclosing, const char* name);

} // namespace Meta
