// The renderer's resources as animated values: the value families of Handle<D3DMesh> and
// Handle<ZarnTexture>, and the mixers of the mesh, texture and font handles.
#include "render/RenderHandleValues.h"

#include "animation/HandleValueFamily.h"
#include "meta/MetaTypeRegistration.h"
#include "render/mesh/D3DMesh.h"
#include "render/text/Font.h"
#include "render/textures/ZarnTexture.h"

template class AnimatedValueInterface<Handle<D3DMesh>>;
template class AnimatedValueInterface<Handle<ZarnTexture>>;
template class KeyframedValue<Handle<D3DMesh>>;
template class KeyframedValue<Handle<ZarnTexture>>;
template class CompressedKeys<Handle<D3DMesh>>;
template class CompressedKeys<Handle<ZarnTexture>>;
template class SingleValue<Handle<D3DMesh>>;
template class SingleValue<Handle<ZarnTexture>>;
template class AnimationMixer<Handle<D3DMesh>, 0>;
template class AnimationMixer<Handle<ZarnTexture>, 0>;

namespace {

HandleMixerRegistration<D3DMesh> sMeshMixer;
HandleMixerRegistration<Font> sFontMixer;
HandleMixerRegistration<ZarnTexture> sTextureMixer;

void RegisterRenderHandleValues()
{
    DescribeHandleValueFamily<D3DMesh>();
    DescribeHandleValueFamily<ZarnTexture>();
}

MetaTypeRegistration sRenderHandleValues(MetaTypeGroup::AnimatedValues, &RegisterRenderHandleValues);

} // namespace
