// The raw pointer descriptions join the start-up pass so that they are known by name.
#include "scene/SceneRawPointerTypes.h"

#include "meta/MetaTypeRegistration.h"

namespace {

void RegisterSceneRawPointerTypes()
{
    GetMetaClassDescription<Agent*>();
}

MetaTypeRegistration sSceneRawPointerTypes(MetaTypeGroup::Further, &RegisterSceneRawPointerTypes);

} // namespace
