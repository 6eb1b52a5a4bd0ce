# The material effect: the diffuse map lit per pixel in the object's own space by up to three
# point lights, a directional light and the ambient colour, with Blinn specular. The feature macros
# add skinning, a tangent-space normal map, an environment map, a specular colour map, a light map
# and an ambient map; the variant macros drop lights (VAR_2_LIGHT, VAR_1_LIGHT, VAR_0_LIGHT) or the
# lights' diffuse share on light-mapped surfaces (VAR_NO_DIFFUSE_LIGHTMAP). On a light-mapped
# surface only lights marked dynamic on light maps add diffuse light; the rest add specular only.
# Drawn into the scene picture for depth of field, the alpha holds how sharp the pixel is instead.
# The cheaper quality levels (the LEVEL_ macros the compiler adds per technique) light per vertex
# and drop the specular light, the normal map and the environment map; every level keeps each
# point light of the variant, since a light added to a room must never darken it.
effect NormalMap3Lights
parameter matrix sWorldViewProjectionMatrix
parameter matrix sInvWorldMatrix
parameter matrix sInvViewMatrix
parameter matrix sTextureMatrix
parameter texture sDiffuseMap
parameter vector sAmbientLightColor
parameter vector sLightDirColor
parameter vector sLightDirDirection
parameter float sLightDirIntensity
parameter float sLightDirLightMapSpecularOnly
parameter float sMaterialSpecularExp
parameter float sMaterialSpecularIntensity
parameter vector sMaterialSpecularColor
parameter float sDebugDiffuseLightIntensity
parameter float sDebugSpecularLightIntensity
parameter float sDepthOfFieldFar
parameter float sDepthOfFieldNear
parameter float sDepthOfFieldFarRamp
parameter float sDepthOfFieldNearRamp
#if VAR_0_LIGHT
#else
parameter vector sLight0Color
parameter vector sLight0Position
parameter float sLight0Intensity
parameter float sLight0MaxDistance
parameter float sLight0MinDistance
parameter float sLight0LightMapSpecularOnly
#if VAR_1_LIGHT
#else
parameter vector sLight1Color
parameter vector sLight1Position
parameter float sLight1Intensity
parameter float sLight1MaxDistance
parameter float sLight1MinDistance
parameter float sLight1LightMapSpecularOnly
#if VAR_2_LIGHT
#else
parameter vector sLight2Color
parameter vector sLight2Position
parameter float sLight2Intensity
parameter float sLight2MaxDistance
parameter float sLight2MinDistance
parameter float sLight2LightMapSpecularOnly
#endif
#endif
#endif
#if SKINNING_ON
parameter matrices sSkinningMatrices 60
#endif
#if BUMP_TEXTURE
parameter texture sNormalMap
parameter float sMaterialBumpDepth
#endif
#if ENV_TEXTURE
parameter texture sReflectionMap
parameter float sMaterialReflectivity
parameter vector sEnvMapX
parameter vector sEnvMapY
#endif
#if SPECULAR_COLOR_TEXTURE
parameter texture sSpecularMap
#endif
#if LGT_TEXTURE
parameter texture sLightMap
#endif
#if AMBIENT_TEXTURE
parameter texture sAmbientTexTexture
#endif

# The lights: the point lights the variant keeps and the directional light, each adding its
# diffuse and Blinn specular share at a surface point. Taken in by the vertex stage where the
# level lights per vertex, else by the fragment stage.
snippet lighting
uniform vec4 sLightDirColor;
uniform vec4 sLightDirDirection;
uniform float sLightDirIntensity;
uniform float sLightDirLightMapSpecularOnly;
uniform float sMaterialSpecularExp;
#if VAR_0_LIGHT
#else
uniform vec4 sLight0Color;
uniform vec4 sLight0Position;
uniform float sLight0Intensity;
uniform float sLight0MaxDistance;
uniform float sLight0MinDistance;
uniform float sLight0LightMapSpecularOnly;
#if VAR_1_LIGHT
#else
uniform vec4 sLight1Color;
uniform vec4 sLight1Position;
uniform float sLight1Intensity;
uniform float sLight1MaxDistance;
uniform float sLight1MinDistance;
uniform float sLight1LightMapSpecularOnly;
#if VAR_2_LIGHT
#else
uniform vec4 sLight2Color;
uniform vec4 sLight2Position;
uniform float sLight2Intensity;
uniform float sLight2MaxDistance;
uniform float sLight2MinDistance;
uniform float sLight2LightMapSpecularOnly;
#endif
#endif
#endif

// How much of a light's diffuse light reaches this surface.
float DiffuseShare(float dynamicOnLightMap)
{
#if VAR_NO_DIFFUSE_LIGHTMAP
    return 0.0;
#else
#if LGT_TEXTURE
    return dynamicOnLightMap;
#else
    return 1.0;
#endif
#endif
}

void Shine(vec3 toLight, vec3 colour, float share, vec3 n, vec3 eye, inout vec3 diffuse, inout vec3 specular)
{
    float facing = max(dot(n, toLight), 0.0);
    diffuse += colour * facing * share;
#if LEVEL_NO_SPECULAR
#else
    vec3 halfway = normalize(toLight + eye);
    specular += colour * pow(max(dot(n, halfway), 0.0), max(sMaterialSpecularExp, 1.0)) * step(0.0, facing);
#endif
}

// A point light fades from full at its minimum distance to nothing at its maximum.
void PointLight(vec3 at, vec4 position, vec4 colour, float intensity, float maxDistance, float minDistance,
                float dynamic, vec3 n, vec3 eye, inout vec3 diffuse, inout vec3 specular)
{
    vec3 toLight = position.xyz - at;
    float distance = length(toLight);
    float fade = clamp((maxDistance - distance) / max(maxDistance - minDistance, 0.001), 0.0, 1.0);
    Shine(toLight / max(distance, 1e-6), colour.rgb * intensity * fade, DiffuseShare(dynamic), n, eye, diffuse,
          specular);
}

// Every light at the point, in the object's space: n the unit normal, eye the unit way to the eye.
void Light(vec3 at, vec3 n, vec3 eye, inout vec3 diffuse, inout vec3 specular)
{
#if VAR_0_LIGHT
#else
    PointLight(at, sLight0Position, sLight0Color, sLight0Intensity, sLight0MaxDistance, sLight0MinDistance,
               sLight0LightMapSpecularOnly, n, eye, diffuse, specular);
#if VAR_1_LIGHT
#else
    PointLight(at, sLight1Position, sLight1Color, sLight1Intensity, sLight1MaxDistance, sLight1MinDistance,
               sLight1LightMapSpecularOnly, n, eye, diffuse, specular);
#if VAR_2_LIGHT
#else
    PointLight(at, sLight2Position, sLight2Color, sLight2Intensity, sLight2MaxDistance, sLight2MinDistance,
               sLight2LightMapSpecularOnly, n, eye, diffuse, specular);
#endif
#endif
#endif
    Shine(normalize(sLightDirDirection.xyz), sLightDirColor.rgb * sLightDirIntensity,
          DiffuseShare(sLightDirLightMapSpecularOnly), n, eye, diffuse, specular);
}
end

technique DefaultTechnique
pass p0
sampler Sampler_sDiffuseMap 0
#if BUMP_TEXTURE
#if LEVEL_NO_NORMAL_MAP
#else
sampler Sampler_sNormalMap 1
#endif
#endif
#if SPECULAR_COLOR_TEXTURE
#if LEVEL_NO_SPECULAR
#else
sampler Sampler_sSpecularMap 2
#endif
#endif
#if ENV_TEXTURE
#if LEVEL_NO_ENV_MAP
#else
sampler Sampler_sReflectionMap 3
#endif
#endif
#if LGT_TEXTURE
sampler Sampler_sLightMap 4
#endif
#if AMBIENT_TEXTURE
sampler Sampler_sAmbientTexTexture 5
#endif
# The per-vertex alpha (the object's fade, else the mesh's own, else 1) comes as coordinate set 1.
input POSITION0 TEXCOORD0 NORMAL0 TEXCOORD1
#if SKINNING_ON
input BLENDWEIGHT0 BLENDINDICES0
#endif
#if BUMP_TEXTURE
#if LEVEL_NO_NORMAL_MAP
#else
input TANGENT0
#endif
#endif
#if LGT_TEXTURE
input TEXCOORD2
#endif
vertex
#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
layout(location = 2) in vec3 aNormal;
layout(location = 5) in float aAlpha;
uniform mat4 sWorldViewProjectionMatrix;
uniform mat4 sInvWorldMatrix;
uniform mat4 sInvViewMatrix;
uniform mat4 sTextureMatrix;
out vec2 vTexCoord;
out float vAlpha;
out float vDepth;
#if LEVEL_VERTEX_LIGHTING
out vec3 vLightDiffuse;
out vec3 vLightSpecular;
insert lighting
#else
out vec3 vPosition;
out vec3 vNormal;
out vec3 vEye;
#endif
#if BUMP_TEXTURE
#if LEVEL_NO_NORMAL_MAP
#else
layout(location = 7) in vec3 aTangent;
out vec3 vTangent;
#endif
#endif
#if LGT_TEXTURE
layout(location = 9) in vec2 aTexCoord1;
out vec2 vTexCoord1;
#endif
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
    vec4 position = Skin(vec4(aPosition, 1.0));
    vec3 normal = Skin(vec4(aNormal, 0.0)).xyz;
#if BUMP_TEXTURE
#if LEVEL_NO_NORMAL_MAP
#else
    vTangent = Skin(vec4(aTangent, 0.0)).xyz;
#endif
#endif
#if LGT_TEXTURE
    vTexCoord1 = aTexCoord1;
#endif
    vTexCoord = (sTextureMatrix * vec4(aTexCoord, 0.0, 1.0)).xy;
    vAlpha = aAlpha;
    // The camera's place in the object's space: the view's inverse carries it in its last row.
    vec4 eyeAt = sInvWorldMatrix * (sInvViewMatrix * vec4(0.0, 0.0, 0.0, 1.0));
    vec3 eye = eyeAt.xyz / max(eyeAt.w, 1e-6);
#if LEVEL_VERTEX_LIGHTING
    vLightDiffuse = vec3(0.0);
    vLightSpecular = vec3(0.0);
    Light(position.xyz, normalize(normal), normalize(eye - position.xyz), vLightDiffuse, vLightSpecular);
#else
    vPosition = position.xyz;
    vNormal = normal;
    vEye = eye;
#endif
    gl_Position = sWorldViewProjectionMatrix * position;
    // The projection puts the distance in front of the camera into w.
    vDepth = gl_Position.w;
    gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;
}
end
fragment
#version 330 core
in vec2 vTexCoord;
in float vAlpha;
in float vDepth;
uniform sampler2D Sampler_sDiffuseMap;
uniform vec4 sAmbientLightColor;
uniform float sMaterialSpecularIntensity;
uniform vec4 sMaterialSpecularColor;
uniform float sDebugDiffuseLightIntensity;
uniform float sDebugSpecularLightIntensity;
uniform float sDepthOfFieldFar;
uniform float sDepthOfFieldNear;
uniform float sDepthOfFieldFarRamp;
uniform float sDepthOfFieldNearRamp;
#if LEVEL_VERTEX_LIGHTING
in vec3 vLightDiffuse;
in vec3 vLightSpecular;
#else
in vec3 vPosition;
in vec3 vNormal;
in vec3 vEye;
insert lighting
#endif
#if BUMP_TEXTURE
#if LEVEL_NO_NORMAL_MAP
#else
in vec3 vTangent;
uniform sampler2D Sampler_sNormalMap;
uniform float sMaterialBumpDepth;
#endif
#endif
#if ENV_TEXTURE
#if LEVEL_NO_ENV_MAP
#else
uniform sampler2D Sampler_sReflectionMap;
uniform float sMaterialReflectivity;
uniform vec4 sEnvMapX;
uniform vec4 sEnvMapY;
#endif
#endif
#if SPECULAR_COLOR_TEXTURE
#if LEVEL_NO_SPECULAR
#else
uniform sampler2D Sampler_sSpecularMap;
#endif
#endif
#if LGT_TEXTURE
in vec2 vTexCoord1;
uniform sampler2D Sampler_sLightMap;
#endif
#if AMBIENT_TEXTURE
uniform sampler2D Sampler_sAmbientTexTexture;
#endif
out vec4 oColour;

// 1 from the near to the far distance, falling to 0 across each ramp. Ramps of 0 mean the draw
// records no focus: it keeps its own alpha.
float FocusOr(float alpha)
{
    if (sDepthOfFieldNearRamp <= 0.0)
        return alpha;
    float nearSide = (vDepth - sDepthOfFieldNear) / sDepthOfFieldNearRamp;
    float farSide = (sDepthOfFieldFar - vDepth) / sDepthOfFieldFarRamp;
    return clamp(min(nearSide, farSide) + 1.0, 0.0, 1.0);
}

void main()
{
    vec4 base = texture(Sampler_sDiffuseMap, vTexCoord);
    vec3 diffuse = sAmbientLightColor.rgb;
#if AMBIENT_TEXTURE
    diffuse *= texture(Sampler_sAmbientTexTexture, vTexCoord).rgb;
#endif
#if LGT_TEXTURE
    diffuse += texture(Sampler_sLightMap, vTexCoord1).rgb;
#endif
#if LEVEL_VERTEX_LIGHTING
    diffuse += vLightDiffuse;
    vec3 specular = vLightSpecular;
#else
    vec3 n = normalize(vNormal);
#if BUMP_TEXTURE
#if LEVEL_NO_NORMAL_MAP
#else
    vec3 t = normalize(vTangent - n * dot(n, vTangent));
    vec3 b = cross(n, t);
    // The engine's normal maps keep x in alpha (red holds the mask), y in green, z in blue.
    vec3 m = texture(Sampler_sNormalMap, vTexCoord).agb * 2.0 - 1.0;
    m.xy *= sMaterialBumpDepth;
    n = normalize(t * m.x + b * m.y + n * m.z);
#endif
#endif
    vec3 eye = normalize(vEye - vPosition);
    vec3 specular = vec3(0.0);
    Light(vPosition, n, eye, diffuse, specular);
#endif
    vec3 colour = base.rgb * diffuse * sDebugDiffuseLightIntensity;
#if LEVEL_NO_SPECULAR
#else
    specular *= sMaterialSpecularColor.rgb * sMaterialSpecularIntensity;
#if SPECULAR_COLOR_TEXTURE
    specular *= texture(Sampler_sSpecularMap, vTexCoord).rgb;
#endif
    colour += specular * sDebugSpecularLightIntensity;
#endif
#if ENV_TEXTURE
#if LEVEL_NO_ENV_MAP
#else
    vec3 r = reflect(-eye, n);
    vec2 envUV = 0.5 + 0.5 * vec2(dot(r, sEnvMapX.xyz), dot(r, sEnvMapY.xyz));
    colour += texture(Sampler_sReflectionMap, envUV).rgb * sMaterialReflectivity;
#endif
#endif
    oColour = vec4(colour, FocusOr(base.a * vAlpha));
}
end
