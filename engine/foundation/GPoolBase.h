#pragma once
// The common face of every fixed-size pool. Each pool object links itself into one engine-wide
// list so that, when memory runs short, every pool can be asked to give its empty chunks back.

#include "foundation/LinkedList.h"

#include <cstdint>

class GPoolBase : public ListNode<GPoolBase, 0> {
public:
    GPoolBase();
    virtual ~GPoolBase();
    GPoolBase(const GPoolBase&) = delete;
    GPoolBase& operator=(const GPoolBase&) = delete;

    // Kept for the shape of the interface; every pool answers 0.
    virtual int GetReserved() const = 0;
    virtual int GetFirstSize() const = 0;
    virtual int GetSecondSize() const = 0;
    virtual int GetNumChunks() const = 0;
    virtual uint32_t GetAllocatedBytes() const = 0;
    virtual uint32_t GetUsedBytes() const = 0;
    virtual void FreeEmptyChunks() = 0;

    // Every registered pool, in registration order, frees its empty chunks.
    static void FreeEmptyChunksOfAllPools();
    static LinkedList<GPoolBase, 0>& GetPoolList();
};
