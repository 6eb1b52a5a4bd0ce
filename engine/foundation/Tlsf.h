#pragma once
// Two-level segregated-fit pools: constant-time allocation and free over a caller-supplied region,
// with immediate coalescing of neighbours and no memory beyond the region. The control structure
// sits at the start of the region; links are stored as 32-bit offsets from it, so the layout (and
// its 3180-byte overhead) is the same on 32- and 64-bit builds. Blocks are 4-byte aligned; ask
// tlsf_memalign for more. A pool takes no lock: its owner serialises the calls.

#include <cstddef>

typedef void* tlsf_pool;
typedef void (*tlsf_walker)(void* ptr, size_t size, int used, void* user);

// Bytes of a region taken by the control structure and the boundary words (3180).
size_t tlsf_size();

// Builds a pool over bytes of memory (4-byte aligned) and returns it at the region's own address,
// or null (with a message on standard output) when the region is too small or too large.
tlsf_pool tlsf_create(void* mem, size_t bytes);
// Nothing to release; the caller owns the region.
void tlsf_destroy(tlsf_pool pool);

// Requests of 0 bytes or of 1 GB and more, or that no free block can hold, give null and leave the
// pool unchanged.
void* tlsf_malloc(tlsf_pool pool, size_t bytes);
// align is a power of two; others give null.
void* tlsf_memalign(tlsf_pool pool, size_t align, size_t bytes);
// Null ptr allocates; 0 bytes frees and gives null. On failure ptr stays valid and unchanged.
void* tlsf_realloc(tlsf_pool pool, void* ptr, size_t bytes);
// Null does nothing; a block that is already free is left alone.
void tlsf_free(tlsf_pool pool, void* ptr);

// Usable bytes of a block (0 for null).
size_t tlsf_block_size(void* ptr);
// The same for a block that is not null, read in place from the size word in front of it (the low
// two bits are flags), for callers that ask on every free.
inline size_t tlsf_block_size_inline(const void* ptr)
{
    const unsigned int word = *reinterpret_cast<const unsigned int*>(static_cast<const char*>(ptr) - 4);
    return word & ~3u;
}

// Calls walker for every block in address order; a null walker prints each block.
void tlsf_walk_heap(tlsf_pool pool, tlsf_walker walker, void* user);

// Checks the pool's links, flags and bitmaps against each other; 0 when they agree, otherwise the
// number of faults found.
int tlsf_check(tlsf_pool pool);
