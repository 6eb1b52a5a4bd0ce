// The chore half of a thing to play, registered from here because animation sits below chores.

#include "animation/AnimOrChoreChores.h"

#include "chore/Chore.h"
#include "resources/HandleMeta.h"

namespace {

float ChoreLength(const Chore& chore)
{
    return chore.mLength;
}

constexpr AnimOrChoreChores kChores{
    .mpChoreType = &GetMetaClassDescription<Chore>,
    .mpChoreHandleType = &GetMetaClassDescription<Handle<Chore>>,
    .mpLength = &ChoreLength,
};

AnimOrChoreChores::Registration sAnimOrChoreChores(kChores);

} // namespace
