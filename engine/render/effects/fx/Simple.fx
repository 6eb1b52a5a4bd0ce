# The plain effect: the diffuse map through the texture matrix, unlit.
effect Simple
parameter matrix sWorldViewProjectionMatrix
parameter matrix sTextureMatrix
parameter texture sDiffuseMap
parameter float sDebugDiffuseLightIntensity

technique DefaultTechnique
pass p0
sampler Sampler_sDiffuseMap 0
input POSITION0 TEXCOORD0
vertex
#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
uniform mat4 sWorldViewProjectionMatrix;
uniform mat4 sTextureMatrix;
out vec2 vTexCoord;
void main()
{
    vTexCoord = (sTextureMatrix * vec4(aTexCoord, 0.0, 1.0)).xy;
    gl_Position = sWorldViewProjectionMatrix * vec4(aPosition, 1.0);
    gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;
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
    vec4 base = texture(Sampler_sDiffuseMap, vTexCoord);
    oColour = vec4(base.rgb * sDebugDiffuseLightIntensity, base.a);
}
end
