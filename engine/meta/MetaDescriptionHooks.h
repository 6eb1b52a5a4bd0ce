#pragma once
// Lets foundation's containers and callbacks of T name T's description before anything has asked
// for it (asking sets the same getter). Only meta writes the hook (foundation/MetaDescriptionHook.h):
// the rooms above call this.

#include "foundation/MetaDescriptionHook.h"
#include "meta/MetaType.h"

template <class T>
void HookMetaDescription()
{
    MetaDescriptionHook<T>::sGetter = &GetMetaClassDescription<T>;
}
