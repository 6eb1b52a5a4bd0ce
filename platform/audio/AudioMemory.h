#pragma once
// Sound memory: every block of sound data the layer keeps (decoded samples, stream buffers) comes
// through the caller's callbacks, or from the C heap until callbacks are given. The decoding
// libraries' own working memory is theirs and is not counted.

#include "audio/AudioTypes.h"

namespace audio {

// Callbacks replace the C heap for sound data; a pool of the layer's own is not offered (poolMemory
// must be null). Refused with kErrNotReady while blocks from the previous callbacks are alive.
Result MemoryInitialize(void* poolMemory, int32_t poolLength, MemoryAllocCallback alloc,
                        MemoryReallocCallback realloc, MemoryFreeCallback free);
// Bytes of sound data held now and the most held at once.
Result MemoryGetStats(int32_t* currentAllocated, int32_t* maxAllocated);

// The layer's own use. A refused block answers null after every live system's out-of-memory
// callback has heard of it.
void* MemoryAlloc(uint32_t size);
void* MemoryRealloc(void* block, uint32_t size);
void MemoryFree(void* block);

} // namespace audio
