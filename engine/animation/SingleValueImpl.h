/*
 * Supplies the two description getters of SingleValue, one for the held type and one for the
 * wrapper itself.
 */
#pragma once
// Member definitions of SingleValue<T> (see SingleValue.h).

#include "animation/AnimatedValueMeta.h"

template <class T>
MetaClassDescription* SingleValue<T>::GetValueClassDescription() const
{
    return ::GetMetaClassDescription<T>();
}

template <class T>
MetaClassDescription* SingleValue<T>::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<SingleValue<T>>();
}
