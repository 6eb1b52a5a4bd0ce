#pragma once
// The eleven pixel-stage recipes, made by ZarnPixelShader::CreateAll.

namespace ZarnPixelShaderKinds {

// "Default", "Simple", "Lightmap", "Bump", "BumpLightmap", "Env", "EnvLightmap", "BumpDiffuse",
// "BumpDiffuseLightmap", "Cartoon" and "CartoonNoOutline", in that order.
void CreateAll();

} // namespace ZarnPixelShaderKinds
