#pragma once
// How much of the calling thread's stack is still free: for code that nests calls on behalf of
// outside data (script threads that run inside each other) and must stop before the stack ends.

#include <cstddef>

namespace os {

// Bytes between the caller's frame and the end of its thread's stack; SIZE_MAX when the system
// cannot tell.
size_t GetStackSpaceLeft();

}  // namespace os
