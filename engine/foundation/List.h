#pragma once
// The value list: a standard doubly linked list whose nodes come from the engine heap. It is the
// list type that can be described and serialized; it adds nothing to the standard operations.

#include "foundation/HeapAllocator.h"

#include <list>

template <class T>
class List : public std::list<T, HeapAllocator<T>> {
public:
    using Base = std::list<T, HeapAllocator<T>>;
    using Base::Base;
    List() = default;
};
