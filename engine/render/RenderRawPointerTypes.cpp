// The raw pointer descriptions join the start-up pass so that they are known by name.
#include "render/RenderRawPointerTypes.h"

#include "meta/MetaTypeRegistration.h"

namespace {

void RegisterRenderRawPointerTypes()
{
    GetMetaClassDescription<D3DShader*>();
    GetMetaClassDescription<ZarnPixelShader*>();
    GetMetaClassDescription<ZarnTexture*>();
}

MetaTypeRegistration sRenderRawPointerTypes(MetaTypeGroup::Further, &RegisterRenderRawPointerTypes);

} // namespace
