#include "chore/IdleGroup.h"

// Out of line: where the manager's Ptr copies inline it, the compiler takes the delete for a use
// after free.
void IdleGroup::ModifyRefCount(int delta)
{
    mRefCount += delta;
    if (mRefCount == 0 && delta != 0)
        delete this;
}
