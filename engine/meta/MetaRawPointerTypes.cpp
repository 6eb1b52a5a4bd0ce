// The raw pointer descriptions join the start-up pass so that they are known by name.
#include "meta/MetaRawPointerTypes.h"

#include "meta/MetaTypeRegistration.h"

namespace {

void RegisterRawPointerTypes()
{
    GetMetaClassDescription<void*>();
}

MetaTypeRegistration sRawPointerTypes(MetaTypeGroup::Further, &RegisterRawPointerTypes);

} // namespace
