# Depth of field: the scene picture's alpha holds how much of each pixel is in focus (1, as an
# opaque clear or an opaque surface leaves it, is sharp); below that the picture blends towards
# the first blur level and then, out of focus altogether, to the second.
effect FX_DepthOfField
parameter texture sRendeTargetMap
parameter texture sGaussX1Map
parameter texture sGaussX2Map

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
sampler Sampler_sGaussX1Map 1
sampler Sampler_sGaussX2Map 2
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
uniform sampler2D Sampler_sGaussX2Map;
out vec4 oColour;
void main()
{
    vec4 sharp = texture(Sampler_sRendeTargetMap, vTexCoord);
    float blur = clamp(1.0 - sharp.a, 0.0, 1.0) * 2.0;
    vec3 near = mix(sharp.rgb, texture(Sampler_sGaussX1Map, vTexCoord).rgb, min(blur, 1.0));
    vec3 colour = mix(near, texture(Sampler_sGaussX2Map, vTexCoord).rgb, max(blur - 1.0, 0.0));
    oColour = vec4(colour, sharp.a);
}
end
