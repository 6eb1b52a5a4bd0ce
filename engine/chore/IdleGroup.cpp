#include "chore/IdleGroup.h"

void IdleGroup::ModifyRefCount(int delta)
{
    mRefCount += delta;
    // Only a release can retire the group; a count that a new reference brought to 0 was never
    // valid, and taking the group then would leave the new holder pointing at freed memory.
    if (delta < 0 && mRefCount == 0)
        delete this;
}
