#include "foundation/WeakPointerID.h"

#include "foundation/WeakPointerSlot.h"

WeakPointerID::~WeakPointerID()
{
    WeakPointerSlot* slot = mpWeakPointerSlot;
    if (slot == nullptr)
        return;
    mpWeakPointerSlot = nullptr;
    if (slot->mCount == 0)
        WeakPointerSlot::Give(slot);
    else
        slot->mpObject = nullptr;  // the last weak pointer to let go returns the slot
}
