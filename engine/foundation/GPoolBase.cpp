#include "foundation/GPoolBase.h"

namespace {
// Constant-initialised, so pools built by other static initialisers can join it in any order.
constinit LinkedList<GPoolBase, 0> sPools;
}

LinkedList<GPoolBase, 0>& GPoolBase::GetPoolList()
{
    return sPools;
}

GPoolBase::GPoolBase()
{
    sPools.PushBack(this);
}

GPoolBase::~GPoolBase()
{
    sPools.Remove(this);
}

void GPoolBase::FreeEmptyChunksOfAllPools()
{
    for (GPoolBase* pool = sPools.head; pool != nullptr; pool = LinkedList<GPoolBase, 0>::Next(pool))
        pool->FreeEmptyChunks();
}
