#pragma once
// The calling thread's property sets that were read from streams and wait to be linked to their
// parents until the outermost reading batch ends. Linking may load the parents, whose reading may
// queue further sets; deferring it lets every set of a batch be read completely first.

#include "foundation/HeapAllocator.h"
#include "foundation/TlsPtr.h"

#include <cstdint>
#include <vector>

class PropertySet;

class PropertySetPostLoadQueue {
public:
    int32_t mBatchDepth = 0;
    // Walked by index: sets appended while it is walked are reached in the same walk. A set that
    // goes away while it waits leaves a null in its place.
    std::vector<PropertySet*, HeapAllocator<PropertySet*>> mSets;

    static PropertySetPostLoadQueue& Get();
    // Takes a set out of the calling thread's queue (it is being destroyed or was read badly).
    static void Forget(PropertySet* set);

    static TlsPtr<PropertySetPostLoadQueue> sQueue;
};
