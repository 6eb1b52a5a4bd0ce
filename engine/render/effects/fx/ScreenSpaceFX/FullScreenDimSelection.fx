# Darkens what lies outside the selection picture by sDimSelectionIntensity.
effect FX_DimSelection
parameter texture sRendeTargetMap
parameter texture sGlowMap
parameter float sDimSelectionIntensity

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
sampler Sampler_sGlowMap 1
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
uniform sampler2D Sampler_sGlowMap;
uniform float sDimSelectionIntensity;
out vec4 oColour;
void main()
{
    vec4 scene = texture(Sampler_sRendeTargetMap, vTexCoord);
    // The selection picture is cleared to the glow clear colour, opaque black as a rule, and the
    // selection rectangles are drawn over it in white: its brightness, not its alpha, marks them.
    vec3 selection = texture(Sampler_sGlowMap, vTexCoord).rgb;
    float selected = clamp(max(selection.r, max(selection.g, selection.b)), 0.0, 1.0);
    oColour = vec4(scene.rgb * mix(1.0 - sDimSelectionIntensity, 1.0, selected), scene.a);
}
end
