# The glow pass: the diffuse map scaled by the material's glow intensity, into the glow picture;
# skinned with SKINNING_ON.
effect SceneGlow
parameter matrix sWorldViewProjectionMatrix
parameter matrix sTextureMatrix
parameter texture sDiffuseMap
parameter float sGlowIntensity
#if SKINNING_ON
parameter matrices sSkinningMatrices 60
#endif

technique DefaultTechnique
pass p0
sampler Sampler_sDiffuseMap 0
#if SKINNING_ON
input POSITION0 TEXCOORD0 BLENDWEIGHT0 BLENDINDICES0
#else
input POSITION0 TEXCOORD0
#endif
vertex
#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
uniform mat4 sWorldViewProjectionMatrix;
uniform mat4 sTextureMatrix;
out vec2 vTexCoord;
#if SKINNING_ON
layout(location = 3) in vec3 aWeights;
layout(location = 4) in vec4 aIndices;
uniform mat4 sSkinningMatrices[60];
// Each byte of the bone stream is four times a palette index; the colour layout hands the bytes
// over as z, y, x, so byte j (which weight j goes with) is read from component 2 - j.
mat4 Bone(float component) { return sSkinningMatrices[clamp(int(component * 63.75 + 0.5), 0, 59)]; }
vec4 Skin(vec4 p)
{
    return (Bone(aIndices.z) * p) * aWeights.x + (Bone(aIndices.y) * p) * aWeights.y +
           (Bone(aIndices.x) * p) * aWeights.z;
}
#else
vec4 Skin(vec4 p) { return p; }
#endif
void main()
{
    vTexCoord = (sTextureMatrix * vec4(aTexCoord, 0.0, 1.0)).xy;
    gl_Position = sWorldViewProjectionMatrix * Skin(vec4(aPosition, 1.0));
    gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;
}
end
fragment
#version 330 core
in vec2 vTexCoord;
uniform sampler2D Sampler_sDiffuseMap;
uniform float sGlowIntensity;
out vec4 oColour;
void main()
{
    vec4 base = texture(Sampler_sDiffuseMap, vTexCoord);
    oColour = vec4(base.rgb * sGlowIntensity, base.a);
}
end
