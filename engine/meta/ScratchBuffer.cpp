/*
 * Notes the scratch position before allocating, so the destructor's rewind to it releases this
 * block; scratch-backed objects must therefore be destroyed in reverse order.
 */
#include "meta/ScratchBuffer.h"

#include "foundation/Heap.h"
#include "foundation/ThreadScratch.h"

ScratchBuffer::ScratchBuffer(uint32_t size)
    : mSize(size)
{
    const uint32_t mark = TempBufferGetMark();
    mpBlock = TempBufferAlloc(size);
    if (mpBlock != nullptr) {
        mMark = mark;
        return;
    }
    mpBlock = GetHeap().Alloc(size);
}

ScratchBuffer::~ScratchBuffer()
{
    if (mMark >= 0)
        TempBufferSetMark(uint32_t(mMark));
    else
        GetHeap().Free(mpBlock);
}
