/*
 * Gives the Further registration group a function that requests the version record's type
 * description.
 */
#include "meta/SerializedVersionInfoMeta.h"

#include "meta/MetaTypeRegistration.h"

namespace {

void RegisterVersionInfoType()
{
    GetMetaClassDescription<SerializedVersionInfo>();
}

MetaTypeRegistration sVersionInfoType(MetaTypeGroup::Further, &RegisterVersionInfoType);

} // namespace
