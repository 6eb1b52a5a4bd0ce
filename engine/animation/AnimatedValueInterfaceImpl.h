/*
 * Answers the two type queries from T alone: one gives the description of the value held, the
 * other that of the interface class around it.
 */
#pragma once
// Member definitions of AnimatedValueInterface<T> (see AnimatedValueInterface.h).

#include "animation/AnimatedValueMeta.h"

template <class T>
MetaClassDescription* AnimatedValueInterface<T>::GetValueClassDescription() const
{
    // The leading :: is needed: inside the class the member GetMetaClassDescription hides the free
    // template of that name.
    return ::GetMetaClassDescription<T>();
}

template <class T>
MetaClassDescription* AnimatedValueInterface<T>::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<AnimatedValueInterface<T>>();
}
