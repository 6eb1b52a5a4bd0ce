# The diffuse map laid over the object from the screen: each pixel samples the map at its own
# screen place, scaled about the object's projected centre by the screen-space UV values so that
# the pattern keeps its size with the object's depth; skinned with SKINNING_ON. Drawn into the
# scene picture for depth of field, the alpha holds how sharp the pixel is instead.
effect FXScreenSpaceUV
parameter matrix sWorldViewProjectionMatrix
parameter matrix sTextureMatrix
parameter texture sDiffuseMap
parameter float sScreenAspectRatio
parameter float sScreenSpaceUVDepthScaling
parameter float sScreenSpaceUVScaling
parameter vector sScreenSpaceUVTranslation
parameter float sDebugDiffuseLightIntensity
parameter float sDepthOfFieldFar
parameter float sDepthOfFieldNear
parameter float sDepthOfFieldFarRamp
parameter float sDepthOfFieldNearRamp
#if SKINNING_ON
parameter matrices sSkinningMatrices 60
#endif

technique DefaultTechnique
pass p0
sampler Sampler_sDiffuseMap 0
#if SKINNING_ON
input POSITION0 BLENDWEIGHT0 BLENDINDICES0
#else
input POSITION0
#endif
vertex
#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 sWorldViewProjectionMatrix;
out vec4 vClip;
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
    gl_Position = sWorldViewProjectionMatrix * Skin(vec4(aPosition, 1.0));
    vClip = gl_Position;
    gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;
}
end
fragment
#version 330 core
in vec4 vClip;
uniform sampler2D Sampler_sDiffuseMap;
uniform float sScreenAspectRatio;
uniform float sScreenSpaceUVDepthScaling;
uniform float sScreenSpaceUVScaling;
uniform vec4 sScreenSpaceUVTranslation;
uniform float sDebugDiffuseLightIntensity;
uniform float sDepthOfFieldFar;
uniform float sDepthOfFieldNear;
uniform float sDepthOfFieldFarRamp;
uniform float sDepthOfFieldNearRamp;
out vec4 oColour;

// 1 from the near to the far distance (w: the distance in front of the camera), falling to 0
// across each ramp. Ramps of 0 mean the draw records no focus: it keeps its own alpha.
float FocusOr(float alpha)
{
    if (sDepthOfFieldNearRamp <= 0.0)
        return alpha;
    float nearSide = (vClip.w - sDepthOfFieldNear) / sDepthOfFieldNearRamp;
    float farSide = (sDepthOfFieldFar - vClip.w) / sDepthOfFieldFarRamp;
    return clamp(min(nearSide, farSide) + 1.0, 0.0, 1.0);
}

void main()
{
    vec2 screen = vClip.xy / max(abs(vClip.w), 1e-6) * vec2(1.0, 1.0 / max(sScreenAspectRatio, 1e-6));
    float depth = mix(1.0, sScreenSpaceUVDepthScaling, 1.0 - sScreenSpaceUVScaling);
    vec2 uv = (screen * depth - sScreenSpaceUVTranslation.xy) * 0.5 + 0.5;
    vec4 base = texture(Sampler_sDiffuseMap, uv);
    oColour = vec4(base.rgb * sDebugDiffuseLightIntensity, FocusOr(base.a));
}
end
