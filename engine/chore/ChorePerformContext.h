#pragma once
// What a sound or a line sees of the chore that plays it. A chore hands each resource's type
// operation 3 its perform context: the chore agent instance being built, which knows the resource
// being bound, that resource's child controller and the chore. The sound and language code read it
// through their joints, which the wiring fills with these.

#include "foundation/String.h"
#include "foundation/Symbol.h"

#include <cstdint>

class AnimationValueInterfaceBase;
class PlaybackController;

namespace ChorePerformContext {

// The resource's child controller; null without a context or a resource being bound.
PlaybackController* GetController(void* context);
// The named value of the bound resource's control animation ("pitch" for a sound); null when none.
AnimationValueInterfaceBase* FindAnimatedValue(void* context, Symbol name);
// The bound resource's mFlags word; 0 without one.
uint32_t GetChoreFlags(void* context);
// The name of the chore the context's chore agent belongs to; empty when none.
String GetChoreName(void* context);

} // namespace ChorePerformContext
