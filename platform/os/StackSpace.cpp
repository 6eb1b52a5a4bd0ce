#include "os/StackSpace.h"

#include <cstdint>
#include <pthread.h>

namespace os {

namespace {

// The lowest address of the calling thread's stack (stacks grow down here); 0 when unknown.
uintptr_t StackLimit()
{
    uintptr_t limit = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &address, &size) == 0)
        limit = reinterpret_cast<uintptr_t>(address);
    pthread_attr_destroy(&attr);
    return limit;
}

}  // namespace

size_t GetStackSpaceLeft()
{
    // Asking the system reads the process's memory map for the main thread: once per thread.
    thread_local uintptr_t tLimit = 0;
    thread_local bool tbAsked = false;
    if (!tbAsked) {
        tLimit = StackLimit();
        tbAsked = true;
    }
    if (tLimit == 0)
        return SIZE_MAX;
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return here > tLimit ? size_t(here - tLimit) : 0;
}

}  // namespace os
