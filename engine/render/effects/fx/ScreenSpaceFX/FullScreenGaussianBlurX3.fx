# A nine-tap Gaussian blur of sGaussX2Map, the taps one texel of this level apart: across (sDeltaU)
# in the first pass, then down (sDeltaV) in the second, which reads the first as sTempTextureMap.
effect FX_GaussianBlurX3
parameter texture sGaussX2Map
parameter texture sTempTextureMap
parameter float sDeltaU
parameter float sDeltaV

technique DefaultTechnique
pass p0
# Depth test and depth writes off; no blending, alpha test or colour mask left by what the
# scene drew last (a selection rectangle blends).
renderstate 0 0
renderstate 1 0
renderstate 4 0
renderstate 8 0
renderstate 11 15
sampler Sampler_sGaussX2Map 0
input POSITION0 TEXCOORD0
vertex
#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
uniform float sDeltaU;
out vec2 vTexCoord;
// The same for every pixel: worked out once here rather than by every pixel from the uniform.
flat out vec2 vNear;
flat out vec2 vFar;
void main()
{
    // Render targets keep their pictures bottom row first, as the device draws them.
    vTexCoord = vec2(aTexCoord.x, 1.0 - aTexCoord.y);
    vNear = vec2(sDeltaU, 0.0) * 1.3846154;
    vFar = vec2(sDeltaU, 0.0) * 3.2307692;
    gl_Position = vec4(aPosition.xy * 2.0 - 1.0, 0.0, 1.0);
}
end
fragment
#version 330 core
in vec2 vTexCoord;
flat in vec2 vNear;
flat in vec2 vFar;
uniform sampler2D Sampler_sGaussX2Map;
out vec4 oColour;
vec4 Read(vec2 offset) { return texture(Sampler_sGaussX2Map, vTexCoord + offset); }
void main()
{
    // Nine taps of a Gaussian in five reads: each read beside the middle falls between two taps,
    // where the filter blends them in the ratio of their weights.
    oColour = Read(vec2(0.0)) * 0.227027 + (Read(vNear) + Read(-vNear)) * 0.3162162 +
              (Read(vFar) + Read(-vFar)) * 0.0702703;
}
end
pass p1
renderstate 0 0
renderstate 1 0
renderstate 4 0
renderstate 8 0
renderstate 11 15
sampler Sampler_sTempTextureMap 0
input POSITION0 TEXCOORD0
vertex
#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
uniform float sDeltaV;
out vec2 vTexCoord;
// The same for every pixel: worked out once here rather than by every pixel from the uniform.
flat out vec2 vNear;
flat out vec2 vFar;
void main()
{
    // Render targets keep their pictures bottom row first, as the device draws them.
    vTexCoord = vec2(aTexCoord.x, 1.0 - aTexCoord.y);
    vNear = vec2(0.0, sDeltaV) * 1.3846154;
    vFar = vec2(0.0, sDeltaV) * 3.2307692;
    gl_Position = vec4(aPosition.xy * 2.0 - 1.0, 0.0, 1.0);
}
end
fragment
#version 330 core
in vec2 vTexCoord;
flat in vec2 vNear;
flat in vec2 vFar;
uniform sampler2D Sampler_sTempTextureMap;
out vec4 oColour;
vec4 Read(vec2 offset) { return texture(Sampler_sTempTextureMap, vTexCoord + offset); }
void main()
{
    // Nine taps of a Gaussian in five reads: each read beside the middle falls between two taps,
    // where the filter blends them in the ratio of their weights.
    oColour = Read(vec2(0.0)) * 0.227027 + (Read(vNear) + Read(-vNear)) * 0.3162162 +
              (Read(vFar) + Read(-vFar)) * 0.0702703;
}
end
