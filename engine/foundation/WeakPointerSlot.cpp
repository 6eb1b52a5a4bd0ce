#include "foundation/WeakPointerSlot.h"

#include <new>

namespace {
// Built by a start-up initialiser; slots taken before it runs still work (the pool's chunk list
// belongs to its class). It is never destroyed: weak pointers held in other statics are released
// by exit-time code in any order, and they still read and write their slots then.
alignas(WeakPointerSlot::Pool) unsigned char sSlotPoolBytes[sizeof(WeakPointerSlot::Pool)];
[[maybe_unused]] WeakPointerSlot::Pool& sSlotPool = *::new (static_cast<void*>(sSlotPoolBytes)) WeakPointerSlot::Pool;
}

WeakPointerSlot* WeakPointerSlot::Take(WeakPointerID* obj)
{
    WeakPointerSlot* slot = Pool::Alloc(false);
    if (slot == nullptr)
        return nullptr;  // the weak pointer stays empty
    slot->mpObject = obj;
    slot->mCount = 1;
    return slot;
}

void WeakPointerSlot::Give(WeakPointerSlot* slot)
{
    Pool::Free(slot);
}

void WeakPointerSlot::Release(WeakPointerSlot* slot)
{
    if (slot == nullptr)
        return;
    if (slot->mCount-- == 1 && slot->mpObject == nullptr)
        Give(slot);
}
