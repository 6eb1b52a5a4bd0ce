# A textured, unlit effect: the diffuse map times the debug diffuse intensity.
effect Flat
parameter matrix sWorldViewProjectionMatrix
parameter texture sDiffuseMap
parameter float sDebugDiffuseLightIntensity

technique DefaultTechnique
pass p0
renderstate 4 0
sampler Sampler_sDiffuseMap 0
input POSITION0 TEXCOORD0
vertex
#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
uniform mat4 sWorldViewProjectionMatrix;
out vec2 vTexCoord;
void main()
{
    vTexCoord = aTexCoord;
    gl_Position = vec4(aPosition, 1.0) * sWorldViewProjectionMatrix;
}
end
fragment
#version 330 core
in vec2 vTexCoord;
uniform sampler2D Sampler_sDiffuseMap;
uniform float sDebugDiffuseLightIntensity;
out vec4 oColour;
void main()
{
    oColour = texture(Sampler_sDiffuseMap, vTexCoord) * sDebugDiffuseLightIntensity;
}
end
