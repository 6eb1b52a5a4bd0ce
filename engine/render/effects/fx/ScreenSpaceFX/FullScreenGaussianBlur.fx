# The first blur level: sRendeTargetMap taken down to this level's size through four reads about
# each texel, a small soft blur in one pass (its largest target costs the most of the chain); the
# levels below blur further.
effect FX_GaussianBlurX1
parameter texture sRendeTargetMap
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
void main()
{
    // Each read lies between texels, so the filter blends four of them.
    vec2 across = vec2(sDeltaU, 0.0) * 0.75;
    vec2 down = vec2(0.0, sDeltaV) * 0.75;
    oColour = (texture(Sampler_sRendeTargetMap, vTexCoord + across + down) +
               texture(Sampler_sRendeTargetMap, vTexCoord + across - down) +
               texture(Sampler_sRendeTargetMap, vTexCoord - across + down) +
               texture(Sampler_sRendeTargetMap, vTexCoord - across - down)) * 0.25;
}
end
