#pragma once
// What the animation's two readers share: why a load stopped, and the value types a file may build.
// Only the animation's own readers include this.

#include "foundation/Symbol.h"

#include <cstdint>

class MetaClassDescription;

// Why a load stopped; the animation reports it once with the file's name.
struct AnimationLoadFault {
    const char* mpWhat = nullptr;
};

// The value class a stored identifier names, or null (with the reason) when the file may not
// build it: unknown, not an animated value, or an interface that cannot be made.
MetaClassDescription* FindAnimationValueType(Symbol identifier, AnimationLoadFault& fault);

namespace AnimationBulkRead {

// Whether a newest-layout file whose value types all have a direct form is read from memory in one
// go (the default) instead of member by member; tests and benchmarks compare the two.
void SetEnabled(bool enabled);
bool IsEnabled();
// How many loads it has read since the process started (tests check which reader a file took).
uint32_t GetReadCount();

} // namespace AnimationBulkRead
