#include "chore/ActingResource.h"

MetaClassDescription* ActingResource::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<ActingResource>();
}

void ActingResource::CopyTo(ActingResource& destination, const Handle<PropertySet>& parent)
{
    CopyOverridableProps(destination, parent);
    if (&destination == this)
        return;
    destination.mResource = mResource;
    // A copy of the reference holds no lock; the destination holds its own when this one does.
    if (mResource.mbLocked)
        destination.mResource.Lock();
}
