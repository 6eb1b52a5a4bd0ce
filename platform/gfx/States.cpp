/*
 * Turns state and transform numbers into log text by using them as indexes into tables of
 * literals. The public functions differ only in the table they pass to NameOf, so each table must
 * keep the order of its enumeration.
 */
#include "gfx/States.h"

#include <iterator>

namespace gfx {

namespace {

// N is deduced from the table, so the bound follows its length: with 16 render state names, 15
// gives "Lighting" and 16, which is kCount, gives "?".
template <typename Enum, uint32_t N>
const char* NameOf(Enum value, const char* const (&names)[N])
{
    uint32_t index = static_cast<uint32_t>(value);
    return index < N ? names[index] : "?";
}

const char* const kRenderStateNames[] = {
    "ZEnable", "ZWriteEnable", "ZFunc", "CullMode", "AlphaBlendEnable", "SrcBlend", "DestBlend",
    "BlendOp", "AlphaTestEnable", "AlphaFunc", "AlphaRef", "ColorWriteEnable", "DepthBias",
    "SlopeScaleDepthBias", "Clipping", "Lighting"};
// Stops the build when a name is missing or extra; two names in the wrong order still pass.
static_assert(std::size(kRenderStateNames) == static_cast<size_t>(RenderState::kCount));

const char* const kSamplerStateNames[] = {
    "AddressU", "AddressV", "AddressW", "BorderColor", "MagFilter", "MinFilter", "MipFilter",
    "MipMapLodBias", "MaxMipLevel", "MaxAnisotropy"};
static_assert(std::size(kSamplerStateNames) == static_cast<size_t>(SamplerState::kCount));

const char* const kTextureStageStateNames[] = {
    "ColorOp", "ColorArg1", "ColorArg2", "AlphaOp", "AlphaArg1", "AlphaArg2", "BumpEnvMat00",
    "BumpEnvMat01", "BumpEnvMat10", "BumpEnvMat11", "TexCoordIndex", "BumpEnvLScale",
    "BumpEnvLOffset", "TextureTransformFlags", "ColorArg0", "AlphaArg0", "ResultArg"};
static_assert(std::size(kTextureStageStateNames) == static_cast<size_t>(TextureStageState::kCount));

// Stage n is kTexture0 + n, so stage 2 is index 5, "Texture2".
const char* const kTransformNames[] = {
    "World", "View", "Projection", "Texture0", "Texture1", "Texture2", "Texture3", "Texture4",
    "Texture5", "Texture6", "Texture7"};
static_assert(std::size(kTransformNames) == static_cast<size_t>(TransformType::kCount));

} // namespace

const char* RenderStateName(RenderState state) { return NameOf(state, kRenderStateNames); }
const char* SamplerStateName(SamplerState state) { return NameOf(state, kSamplerStateNames); }
const char* TextureStageStateName(TextureStageState state) { return NameOf(state, kTextureStageStateNames); }
const char* TransformTypeName(TransformType type) { return NameOf(type, kTransformNames); }

} // namespace gfx
