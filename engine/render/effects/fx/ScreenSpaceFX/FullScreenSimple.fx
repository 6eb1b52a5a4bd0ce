# Copies the render target to the screen unchanged.
effect FX_Simple
parameter texture sRendeTargetMap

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
out vec4 oColour;
void main()
{
    oColour = texture(Sampler_sRendeTargetMap, vTexCoord);
}
end
