/*
 * Stores queued input events in a list of blocks addressed by one running index. Append takes the
 * next slot and adds a block when all are in use; the index operator finds the block holding an
 * index. Clear ends a round but keeps the blocks, while Release gives them back to the heap.
 */
#include "app/input/RawEventQueue.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"

#include <new>

RawEventQueue::~RawEventQueue() { Release(); }

void RawEventQueue::Release()
{
    for (int b = 0; b < mBlockCount; ++b) {
        // Append constructs a whole block at once, so every event in it is destroyed, used or not.
        for (int i = 0; i < mBlocks[b].mCount; ++i)
            mBlocks[b].mpEvents[i].~RawEvent();
        GetHeap().Free(mBlocks[b].mpEvents);
    }
    mBlockCount = mCount = mCapacity = mLastBlock = 0;
}

InputMapper::RawEvent* RawEventQueue::Append()
{
    if (mCount == mCapacity) {
        // Blocks hold 10, 10, 20, 40 events, starting at indices 0, 10, 20, 40.
        const int step = mCapacity > 10 ? mCapacity : 10;
        void* memory = mBlockCount < kMaxBlocks && mCapacity <= (1 << 24)
                           ? GetHeap().Alloc(uint32_t(step) * uint32_t(sizeof(InputMapper::RawEvent)))
                           : nullptr;
        if (memory == nullptr) {
            ConsoleLine(0, nullptr) << "InputMapper: the event queue cannot grow past " << mCapacity << " events";
            return nullptr;
        }
        Block& block = mBlocks[mBlockCount++];
        block.mpEvents = static_cast<InputMapper::RawEvent*>(memory);
        block.mFirst = mCapacity;
        block.mCount = step;
        for (int i = 0; i < step; ++i)
            ::new (static_cast<void*>(block.mpEvents + i)) InputMapper::RawEvent();
        mCapacity += step;
    }
    return &(*this)[mCount++];
}

InputMapper::RawEvent& RawEventQueue::operator[](int index)
{
    // Index 25 lies in the block starting at 20, at offset 5.
    int b = mLastBlock < mBlockCount ? mLastBlock : mBlockCount - 1;
    while (index < mBlocks[b].mFirst)
        --b;
    while (index >= mBlocks[b].mFirst + mBlocks[b].mCount)
        ++b;
    mLastBlock = b;
    return mBlocks[b].mpEvents[index - mBlocks[b].mFirst];
}

void RawEventQueue::Clear()
{
    // Only slots handed out need a reset; later ones are still in their default state.
    int left = mCount;
    for (int b = 0; b < mBlockCount && left > 0; ++b) {
        const int n = left < mBlocks[b].mCount ? left : mBlocks[b].mCount;
        for (int i = 0; i < n; ++i)
            mBlocks[b].mpEvents[i] = InputMapper::RawEvent();
        left -= n;
    }
    mCount = 0;
}
