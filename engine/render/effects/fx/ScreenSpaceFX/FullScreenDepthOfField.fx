# Depth of field: the sharp picture blends towards the blurred one where the depth picture lies
# nearer than the camera's near focus or farther than its far focus, over the ramps.
effect FX_DepthOfField
parameter texture sRendeTargetMap
parameter texture sGaussX1Map
parameter texture sDepthOfFieldMap
parameter float sDepthOfFieldNear
parameter float sDepthOfFieldFar
parameter float sDepthOfFieldNearRamp
parameter float sDepthOfFieldFarRamp

technique DefaultTechnique
pass p0
# Depth test and depth writes off.
renderstate 0 0
renderstate 1 0
sampler Sampler_sRendeTargetMap 0
sampler Sampler_sGaussX1Map 1
sampler Sampler_sDepthOfFieldMap 2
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
uniform sampler2D Sampler_sGaussX1Map;
uniform sampler2D Sampler_sDepthOfFieldMap;
uniform float sDepthOfFieldNear;
uniform float sDepthOfFieldFar;
uniform float sDepthOfFieldNearRamp;
uniform float sDepthOfFieldFarRamp;
out vec4 oColour;
void main()
{
    float depth = texture(Sampler_sDepthOfFieldMap, vTexCoord).r;
    float nearBlur = clamp((sDepthOfFieldNear - depth) / max(sDepthOfFieldNearRamp, 1e-6), 0.0, 1.0);
    float farBlur = clamp((depth - sDepthOfFieldFar) / max(sDepthOfFieldFarRamp, 1e-6), 0.0, 1.0);
    vec4 sharp = texture(Sampler_sRendeTargetMap, vTexCoord);
    vec4 blurred = texture(Sampler_sGaussX1Map, vTexCoord);
    oColour = mix(sharp, blurred, max(nearBlur, farBlur));
}
end
