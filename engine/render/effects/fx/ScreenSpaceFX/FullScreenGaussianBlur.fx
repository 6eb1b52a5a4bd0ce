# A nine-tap Gaussian blur of sRendeTargetMap, the taps one texel of this level apart: across (sDeltaU)
# in the first pass, then down (sDeltaV) in the second, which reads the first as sTempTextureMap.
effect FX_GaussianBlurX1
parameter texture sRendeTargetMap
parameter texture sTempTextureMap
parameter float sDeltaU
parameter float sDeltaV

technique DefaultTechnique
pass p0
# Depth test and depth writes off.
renderstate 0 0
renderstate 1 0
sampler Sampler_sRendeTargetMap 0
input POSITION0 TEXCOORD0
vertex
#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
out vec2 vTexCoord;
void main()
{
    // Render targets keep their pictures bottom row first, as the device draws them.
    vTexCoord = vec2(aTexCoord.x, 1.0 - aTexCoord.y);
    gl_Position = vec4(aPosition.xy * 2.0 - 1.0, 0.0, 1.0);
}
end
fragment
#version 330 core
in vec2 vTexCoord;
uniform sampler2D Sampler_sRendeTargetMap;
uniform float sDeltaU;
uniform float sDeltaV;
out vec4 oColour;
const float kWeights[5] = float[](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
void main()
{
    vec2 offset = vec2(sDeltaU, 0.0);
    vec4 sum = texture(Sampler_sRendeTargetMap, vTexCoord) * kWeights[0];
    for (int i = 1; i < 5; ++i) {
        sum += texture(Sampler_sRendeTargetMap, vTexCoord + offset * float(i)) * kWeights[i];
        sum += texture(Sampler_sRendeTargetMap, vTexCoord - offset * float(i)) * kWeights[i];
    }
    oColour = sum;
}
end
pass p1
renderstate 0 0
renderstate 1 0
sampler Sampler_sTempTextureMap 0
input POSITION0 TEXCOORD0
vertex
#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
out vec2 vTexCoord;
void main()
{
    // Render targets keep their pictures bottom row first, as the device draws them.
    vTexCoord = vec2(aTexCoord.x, 1.0 - aTexCoord.y);
    gl_Position = vec4(aPosition.xy * 2.0 - 1.0, 0.0, 1.0);
}
end
fragment
#version 330 core
in vec2 vTexCoord;
uniform sampler2D Sampler_sTempTextureMap;
uniform float sDeltaU;
uniform float sDeltaV;
out vec4 oColour;
const float kWeights[5] = float[](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
void main()
{
    vec2 offset = vec2(0.0, sDeltaV);
    vec4 sum = texture(Sampler_sTempTextureMap, vTexCoord) * kWeights[0];
    for (int i = 1; i < 5; ++i) {
        sum += texture(Sampler_sTempTextureMap, vTexCoord + offset * float(i)) * kWeights[i];
        sum += texture(Sampler_sTempTextureMap, vTexCoord - offset * float(i)) * kWeights[i];
    }
    oColour = sum;
}
end
