// A chore agent's list of resources.
#include "chore/ChoreAgent.h"

#include "meta/MetaOperation.h"

void ChoreAgent::AddResource(int index)
{
    // Keeps indices unique, since a chore builds one controller per enabled listed resource; new
    // ones go last in play order.
    if (!mResources.Contains(int32_t(index)))
        mResources.AppendElement(int32_t(index));
}

int ChoreAgent::MetaOperation_LoadDependentResources(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}
