# The first blur level: sRendeTargetMap taken down to this level's size through four reads about
# each texel, a small soft blur in one pass (its largest target costs the most of the chain); the
# levels below blur further.
effect FX_GaussianBlurX1
parameter texture sRendeTargetMap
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
sampler Sampler_sRendeTargetMap 0
input POSITION0 TEXCOORD0
vertex
#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
uniform float sDeltaU;
uniform float sDeltaV;
out vec2 vTexCoord;
// The same for every pixel: worked out once here rather than by every pixel from the uniforms.
flat out vec2 vAcross;
flat out vec2 vDown;
void main()
{
    // Render targets keep their pictures bottom row first, as the device draws them.
    vTexCoord = vec2(aTexCoord.x, 1.0 - aTexCoord.y);
    vAcross = vec2(sDeltaU, 0.0) * 0.75;
    vDown = vec2(0.0, sDeltaV) * 0.75;
    gl_Position = vec4(aPosition.xy * 2.0 - 1.0, 0.0, 1.0);
}
end
fragment
#version 330 core
in vec2 vTexCoord;
flat in vec2 vAcross;
flat in vec2 vDown;
uniform sampler2D Sampler_sRendeTargetMap;
out vec4 oColour;
void main()
{
    // Each read lies between texels, so the filter blends four of them.
    oColour = (texture(Sampler_sRendeTargetMap, vTexCoord + vAcross + vDown) +
               texture(Sampler_sRendeTargetMap, vTexCoord + vAcross - vDown) +
               texture(Sampler_sRendeTargetMap, vTexCoord - vAcross + vDown) +
               texture(Sampler_sRendeTargetMap, vTexCoord - vAcross - vDown)) * 0.25;
}
end
