// The lights, matrices and textures binders.

#include "render/effects/ZarnEffectSceneBinders.h"

#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffect.h"
#include "render/mesh/D3DMesh.h"
#include "render/mesh/MeshLightReach.h"
#include "render/mesh/ShaderParams.h"
#include "render/textures/ZarnTexture.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Gathers the lights, matrices and textures of one draw and writes them into an effect. Bind reads
// the render context, keeps its results in members and sums up their sources in a checksum; Upload
// works from those members and sets parameters by number. Upload therefore needs a Bind before it,
// with a mask that covers the same groups. It also reads the kept lights, agent and camera again,
// so these must still exist by then. The switch below is shared by all lights binders.
bool gbUseLightsRadius = false;

// A missing agent or node gives the default transform, so callers can pass null, as the matrices
// binder does when there is no camera.
Transform NodeTransform(Agent* agent)
{
    if (agent && agent->mpNode)
        return agent->mpNode->GetWorldTransform();
    return Transform();
}

// The factor scales alpha along with the other three channels.
void SetColor(ZarnEffect& effect, int index, const Color& colour, float factor)
{
    const float values[4] = {colour.r * factor, colour.g * factor, colour.b * factor, colour.a * factor};
    effect.SetVectorParameter(index, values);
}

// A vector shorter than 1e-20 comes back unchanged, so a zero vector stays zero instead of
// becoming NaN through 0 / 0.
Vector3 Normalised(const Vector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length < 1e-20f)
        return v;
    return Vector3(v.x / length, v.y / length, v.z / length);
}

// The origin through a matrix, as a 4-vector (the matrix's fourth row).
void TransformOrigin(const Matrix4& m, float out[4])
{
    // Vectors are rows here, so (0, 0, 0, 1) times the matrix is simply row 3 and needs no
    // multiplication.
    for (int i = 0; i < 4; ++i)
        out[i] = m(3, i);
}

// 1 / v, and 0 for a scale of nothing (a flattened axis, where no light's place can be told).
float Reciprocal(float v)
{
    // NaN fails the first comparison and infinity the second, so both give 0 too.
    return std::fabs(v) > 1e-12f && std::isfinite(v) ? 1.0f / v : 0.0f;
}

const Matrix4& OrthographicFallback()
{
    // Stands in for the projection when a draw has no camera: x and y run from 0 to 1, depth from
    // 0.01 to 100.
    static const Matrix4 sOrtho = MatrixOrthoOffCenterLH(0.0f, 1.0f, 0.0f, 1.0f, 0.01f, 100.0f);
    return sOrtho;
}

} // namespace

// ---- Lights ----

void ZarnEffectLightsInterface::SetUseLightsRadiusForDistances(bool use) { gbUseLightsRadius = use; }
bool ZarnEffectLightsInterface::GetUseLightsRadiusForDistances() { return gbUseLightsRadius; }

// Puts a key light first and moves lights up into an empty slot before them. With K as the only
// key light, {A, B, K} becomes {K, B, A}; {A, null, B} becomes {A, B, null}. A key light already
// in slot 0 stays there, and an empty slot 0 is filled from slot 1 without a search for a key
// light.
void ZarnEffectLightsInterface::ArrangeLights(LightInstance* (&l)[3],
                                              const std::function<bool(const LightInstance*)>& isKey)
{
    if (l[0] && !isKey(l[0])) {
        if (l[1] && isKey(l[1]))
            std::swap(l[0], l[1]);
        else if (l[2] && isKey(l[2]))
            std::swap(l[0], l[2]);
    }
    if (l[0] == nullptr) {
        l[0] = l[1];
        l[1] = l[2];
        l[2] = nullptr;
    }
    if (l[1] == nullptr) {
        l[1] = l[2];
        l[2] = nullptr;
    }
}

// Finds the material's light group, chooses the lights for the material's centre in the world and
// works out the ambient colour. The choice of lights is kept from bind to bind while nothing it is
// compared against has changed; the ambient colour and the checksum are made anew on each
// successful bind. Without a material or a group it returns false and leaves the checksum as it
// was.
bool ZarnEffectLightsInterface::Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask)
{
    mpAgent = context.mpAgent;
    Agent* agent = mpAgent.Get();
    const ShaderParams* material = context.mpMaterial;
    const String* groupName = material ? material->GetLightingGroup() : nullptr;
    // The group is found again by name on every bind: a cached pointer alone could outlive the
    // scene that held it.
    Scene* scene = agent ? agent->mpScene.Get() : nullptr;
    LightGroup* group = scene && groupName ? scene->GetLightGroup(*groupName, false) : nullptr;
    // The stamp and position describe a choice made from the old group, so they are cleared rather
    // than compared with the new one.
    if (group != mpLightGroup) {
        mpLightGroup = group;
        mLastPosition = Vector3();
        mLastGroupStamp = 0;
    }
    if (group == nullptr || material == nullptr)
        return false;

    const Transform node = NodeTransform(agent);
    Vector3 centre;
    material->GetCenter(centre);
    const Vector3 point = node.mTrans + node.mRot * centre;
    const bool lightMap = material->GetLightMap() != nullptr;
    const Vector3 scale(context.mObjectScale[0], context.mObjectScale[1], context.mObjectScale[2]);
    const bool atVertices = ZarnEffect::LightsAtVertices();
    // A self-illuminated material without a light map takes no lights at all; its ambient colour
    // becomes white further down.
    if (material->IsSelfIlluminated() && !lightMap) {
        mpLights[0] = mpLights[1] = mpLights[2] = mpDirectionalLight = nullptr;
        mLastPosition = Vector3();
    } else if (group->mVersion != mLastGroupStamp || group->mbChanged ||
               DistanceSquared(point, mLastPosition) >= 1e-8f || !(scale == mLastScale) ||
               !(node.mRot == mLastRotation) || atVertices != mbLastAtVertices) {
        // A light that left the group marks it changed until the frame's comparison counts the
        // change, so a choice holding a departed light is always made again. What a light must
        // reach turns and grows with the object, and shrinks to the vertices at the vertex levels.
        mpLights[0] = mpLights[1] = mpLights[2] = mpDirectionalLight = nullptr;
        // The mask sets the number of slots: any of parameters 12 to 17 asks for three lights,
        // otherwise any of 0 to 11 for two, otherwise none. The directional light is looked up in
        // each case.
        const int count = mask.SharesWith(ZarnEffectParameters::Light2Mask())      ? 3
                          : mask.SharesWith(ZarnEffectParameters::Lights01Mask()) ? 2
                                                                                   : 0;
        if (count > 0) {
            // Only lights that reach the drawn thing take the effect's slots, nearest first: a
            // nearer light that lights none of it must not push out one that lights it.
            if (context.mbMaterialIsTriangleSet && context.mpMesh != nullptr) {
                // The static cast relies on mbMaterialIsTriangleSet, so whoever fills the context
                // may set that flag only for a real triangle set.
                const MeshLightReach reach(*context.mpMesh, *static_cast<const D3DMesh::TriangleSet*>(material),
                                           node.mRot, node.mTrans, scale, context.mbCameraFacing, atVertices);
                group->ReachingType1Lights(point, reach, gbUseLightsRadius, mpLights, count);
            } else {
                // The sphere must still hold the object at its largest stretch, so the radius
                // grows with the largest scale but does not shrink: a scale of (0.5, 3, 1) gives
                // 3, and (0.5, 0.5, 0.5) gives 1.
                const float grown = std::max({1.0f, std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
                group->ReachingType1Lights(point, SphereLightReach(point, material->GetBoundingRadius() * grown),
                                           gbUseLightsRadius, mpLights, count);
            }
        }
        // The directional light has a place of its own beside the point lights.
        group->NearestType0Light(point, mpDirectionalLight);
        // These are the values the next bind compares to see whether the choice still holds. The
        // limit of 1e-8 is a squared distance, so a move of 0.0001 or more makes a new choice.
        mLastPosition = point;
        mLastScale = scale;
        mLastRotation = node.mRot;
        mbLastAtVertices = atVertices;
        mLastGroupStamp = group->mVersion;
        ArrangeLights(mpLights, [](const LightInstance* light) { return light->mbKeyLight; });
    }
    // Kept on every successful bind, also when the lights were not chosen again, because Upload
    // carries them into the object's frame with it.
    mObjectScale = scale;

    Color ambient(0.0f, 0.0f, 0.0f, 1.0f);
    const Color sceneAmbient = scene->mAmbientColor;
    LightInstance* ambientLight = nullptr;
    if (!lightMap && !material->IsSelfIlluminated())
        group->NearestType2Light(point, ambientLight);
    // The order decides: a light map gives black, self-illumination white, then comes the nearest
    // ambient light, and last the material's own ambient colour. The scene's ambient is added in
    // the last two cases only. A light of 0.5 at intensity 2 over a scene ambient of 0.1 gives
    // 1.1; nothing is clamped here.
    if (lightMap) {
        ambient = Color(0.0f, 0.0f, 0.0f, 1.0f);
    } else if (material->IsSelfIlluminated()) {
        ambient = Color(1.0f, 1.0f, 1.0f, 1.0f);
    } else if (ambientLight != nullptr) {
        const float i = ambientLight->mIntensity;
        const Color& c = ambientLight->mColor;
        ambient = Color(c.r * i + sceneAmbient.r, c.g * i + sceneAmbient.g, c.b * i + sceneAmbient.b,
                        c.a * i + sceneAmbient.a);
    } else {
        Color own;
        material->GetAmbientColor(own);
        ambient = Color(own.r + sceneAmbient.r, own.g + sceneAmbient.g, own.b + sceneAmbient.b,
                        own.a + sceneAmbient.a);
    }
    mAmbientColor[0] = ambient.r;
    mAmbientColor[1] = ambient.g;
    mAmbientColor[2] = ambient.b;
    mAmbientColor[3] = ambient.a;
    for (int i = 0; i < 3; ++i)
        mpChosenLights[i] = mpLights[i];

    // The agent counts because the lights are uploaded in its frame, so the same lights give other
    // values for another object. Point and directional lights count by address, the ambient colour
    // by value. With 8-byte pointers this packs 64 bytes; ChecksumBytes drops whatever passes 128.
    ChecksumBytes bytes;
    bytes.Pointer(agent).Pointer(mpLightGroup);
    for (float c : mAmbientColor)
        bytes.Float(c);
    // The directional light counts too: two things that share their point lights may not share it.
    mChecksum = bytes.Pointer(mpChosenLights[0])
                    .Pointer(mpChosenLights[1])
                    .Pointer(mpChosenLights[2])
                    .Pointer(mpDirectionalLight)
                    .Crc();
    return true;
}

// Writes the chosen lights in the object's frame, with the same rule for the number of slots as
// Bind. A mask that shares nothing with parameters 0 to 17 ends the call before anything is set.
void ZarnEffectLightsInterface::Upload(ZarnEffect& effect, const ZarnEffectParameterMask& mask)
{
    int count = 0;
    if (mask.SharesWith(ZarnEffectParameters::Light2Mask()))
        count = 3;
    else if (mask.SharesWith(ZarnEffectParameters::Lights01Mask()))
        count = 2;
    else
        return;
    const Transform node = NodeTransform(mpAgent.Get());
    // For a unit quaternion the conjugate is the inverse, so this undoes the node's rotation.
    const Quaternion inverse = node.mRot.Conjugate();
    // The effect lights the mesh in its own frame, which the object's scale stretches: a light's
    // place and way are carried into it through the scale too, and its distances by the scale's
    // largest part, so that nothing beyond a light's reach is lit.
    const Vector3 unscale(Reciprocal(mObjectScale.x), Reciprocal(mObjectScale.y), Reciprocal(mObjectScale.z));
    // A scale of (2, 1, 1) makes the largest part 2, so a light that reaches 10 goes up with 5. A
    // largest part that is zero or not finite leaves the distances as they are.
    const float largest = std::max({std::fabs(mObjectScale.x), std::fabs(mObjectScale.y), std::fabs(mObjectScale.z)});
    const float distanceScale = largest > 0.0f && std::isfinite(largest) ? 1.0f / largest : 1.0f;
    // The world matrix scales first and rotates after, so the way back must rotate first and take
    // out the scale last. Translation is left to the caller: positions subtract it beforehand,
    // directions must not.
    const auto toObject = [&](const Vector3& v) {
        const Vector3 r = inverse * v;
        return Vector3(r.x * unscale.x, r.y * unscale.y, r.z * unscale.z);
    };
    // Parameters of one light, six apart: colour, position, intensity, maximum and minimum
    // distance, light-map specular only.
    for (int i = 0; i < count; ++i) {
        // For the third light the base is 12, so its position is parameter 13 and its light-map
        // flag 17.
        const int base = 6 * i;
        const LightInstance* light = mpLights[i];
        if (light) {
            effect.SetVector3Parameter(base + 1, toObject(light->GetPosition() - node.mTrans), 1.0f);
            SetColor(effect, base, light->mColor, light->mDimmer);
            effect.SetFloatParameter(base + 2, light->mIntensity);
            float maxDistance = light->mMaxDistance;
            const float minDistance = light->mMinDistance;
            // Keeps a gap between equal distances: a maximum and minimum of 5 become 5.001 and 5
            // before they are scaled.
            if (maxDistance - minDistance < 0.001f)
                maxDistance += 0.001f;
            effect.SetFloatParameter(base + 3, maxDistance * distanceScale);
            effect.SetFloatParameter(base + 4, minDistance * distanceScale);
            effect.SetFloatParameter(base + 5, light->mbDynamicOnLightMap ? 1.0f : 0.0f);
        } else {
            // An empty slot is written as a black light of intensity 0, so each slot the mask asks
            // for gets defined values. Its distances keep the same gap of 0.001.
            effect.SetVector3Parameter(base + 1, Vector3(), 1.0f);
            SetColor(effect, base, Color(0.0f, 0.0f, 0.0f, 1.0f), 1.0f);
            effect.SetFloatParameter(base + 2, 0.0f);
            effect.SetFloatParameter(base + 3, 0.001f);
            effect.SetFloatParameter(base + 4, 0.0f);
            effect.SetFloatParameter(base + 5, 0.0f);
        }
    }
    // Directional light: colour 18, direction 19, intensity 20, light-map specular only 21.
    if (const LightInstance* light = mpDirectionalLight) {
        // Taking out the scale changes the vector's length, so it is normalised after that step
        // and not before. The effect receives the reverse of the light's own direction.
        const Vector3 d = Normalised(toObject(light->GetDirection()));
        effect.SetVector3Parameter(19, Vector3(-d.x, -d.y, -d.z), 1.0f);
        SetColor(effect, 18, light->mColor, light->mDimmer);
        effect.SetFloatParameter(20, light->mIntensity);
        effect.SetFloatParameter(21, light->mbDynamicOnLightMap ? 1.0f : 0.0f);
    } else {
        // Without a directional light the direction is still a unit vector, while black and
        // intensity 0 take its light away.
        effect.SetVector3Parameter(19, Vector3(1.0f, 0.0f, 0.0f), 1.0f);
        SetColor(effect, 18, Color(0.0f, 0.0f, 0.0f, 1.0f), 1.0f);
        effect.SetFloatParameter(20, 0.0f);
        effect.SetFloatParameter(21, 0.0f);
    }
    effect.SetVectorParameter(22, mAmbientColor);
}

// ---- Matrices ----

ZarnEffectMatricesInterface::ZarnEffectMatricesInterface()
{
    // The module's fall-backs are made with the first binder.
    OrthographicFallback();
}

// Builds the world matrix and the environment axes; view and projection are left to Upload, which
// asks the camera for them. A missing agent is no failure: the world matrix is reset, the checksum
// takes a fixed value and the result is still true.
bool ZarnEffectMatricesInterface::Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask)
{
    Agent* agent = context.mpAgent.Get();
    if (agent == nullptr) {
        mpCamera = nullptr;
        mpAgent = nullptr;
        mWorld = Matrix4();
        mChecksum = 0xFFFFFFFFu;
        return true;
    }
    mpCamera = context.mpCamera;
    mpAgent = agent;
    mFacingType = context.mCamFacingType;
    mScale = Vector3(context.mObjectScale[0], context.mObjectScale[1], context.mObjectScale[2]);
    const Transform node = NodeTransform(agent);
    if (context.mbCameraFacing) {
        Agent* cameraAgent = mpCamera ? mpCamera->GetAgent() : nullptr;
        const Quaternion facing = NodeTransform(cameraAgent).mRot;
        // Type 0 follows the camera's whole rotation, while type 1 stays upright and only turns
        // about the world's y axis.
        if (mFacingType == 0) {
            mWorld = MatrixTransformation(mScale, facing * RenderDevice::GetHalfTurnQuaternion(), node.mTrans);
        } else if (mFacingType == 1) {
            const Vector3 up = facing * Vector3(0.0f, 1.0f, 0.0f);
            const Vector3 forward = facing * Vector3(0.0f, 0.0f, 1.0f);
            // The camera's own up is always at right angles to its forward, so this product holds
            // even when the camera looks straight down. For an unrotated camera x is (-1, 0, 0)
            // and z becomes (0, 0, -1), a half turn about y.
            const Vector3 x = Normalised(Cross(forward, up));
            const Vector3 z = Normalised(Cross(x, Vector3(0.0f, 1.0f, 0.0f)));
            Matrix4 rows;
            rows(0, 0) = x.x, rows(0, 1) = x.y, rows(0, 2) = x.z, rows(0, 3) = 0.0f;
            rows(1, 0) = 0.0f, rows(1, 1) = 1.0f, rows(1, 2) = 0.0f, rows(1, 3) = 0.0f;
            rows(2, 0) = z.x, rows(2, 1) = z.y, rows(2, 2) = z.z, rows(2, 3) = 0.0f;
            rows(3, 0) = node.mTrans.x, rows(3, 1) = node.mTrans.y, rows(3, 2) = node.mTrans.z, rows(3, 3) = 1.0f;
            // With row vectors the left matrix acts first, so the scale applies along the object's
            // own axes before it is turned and moved.
            mWorld = MatrixScaling(mScale.x, mScale.y, mScale.z) * rows;
        }
        // Other facing types keep the world matrix of the previous bind.
    } else {
        mWorld = MatrixTransformation(mScale, node.mRot, node.mTrans);
        // Marks a draw that does not face the camera, so its checksum input differs from that of
        // facing type 0.
        mFacingType = -1;
    }
    if (mask.SharesWith(ZarnEffectParameters::EnvironmentAxesMask())) {
        // The inverse rotation gives the world's x and y axes as the agent sees them. Upload tests
        // the same group, so a bind without it leaves the axes of an earlier bind.
        const Quaternion inverse = agent->GetWorldRotation().Conjugate();
        mEnvX = inverse * Vector3(1.0f, 0.0f, 0.0f);
        mEnvY = inverse * Vector3(0.0f, 1.0f, 0.0f);
    }
    // Sums up the sources and not the matrices: camera and agent count by address, and the agent's
    // position and rotation are not part of it.
    mChecksum = ChecksumBytes()
                    .Pointer(mpCamera)
                    .Pointer(mpAgent)
                    .Int(mFacingType)
                    .Float(mScale.x)
                    .Float(mScale.y)
                    .Float(mScale.z)
                    .Crc();
    return true;
}

void ZarnEffectMatricesInterface::Upload(ZarnEffect& effect, const ZarnEffectParameterMask& mask)
{
    static const Matrix4 sIdentity;
    Matrix4 view = sIdentity;
    Matrix4 projection = OrthographicFallback();
    // The camera is read now and not in Bind, so the matrices are those it has at upload. Without
    // one, the identity and the orthographic fall-back are used.
    if (mpCamera) {
        view = mpCamera->GetViewMatrix();
        projection = mpCamera->GetProjectionMatrix();
    }
    // Both parameters start from world times view, so the product is made once and only if one of
    // them is wanted.
    if (mask.Test(28) || mask.Test(29)) {
        const Matrix4 worldView = mWorld * view;
        if (mask.Test(28))
            effect.SetMatrixParameter(28, worldView);
        if (mask.Test(29))
            effect.SetMatrixParameter(29, worldView * projection);
    }
    if (mask.Test(23))
        effect.SetMatrixParameter(23, mWorld);
    if (mask.Test(24)) {
        Matrix4 inverse;
        MatrixInverse(mWorld, inverse);
        effect.SetMatrixParameter(24, inverse);
    }
    if (mask.Test(25))
        effect.SetMatrixParameter(25, view);
    if (mask.Test(26)) {
        Matrix4 inverse;
        MatrixInverse(view, inverse);
        effect.SetMatrixParameter(26, inverse);
    }
    if (mask.Test(27))
        effect.SetMatrixParameter(27, projection);
    if (mask.SharesWith(ZarnEffectParameters::EnvironmentAxesMask())) {
        // The fourth component is 0 because these are directions, which a translation must not
        // move; light positions go up with 1.
        effect.SetVector3Parameter(32, mEnvX, 0.0f);
        effect.SetVector3Parameter(33, mEnvY, 0.0f);
    }
}

// ---- Textures ----

bool ZarnEffectTexturesInterface::Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask)
{
    // All members are cleared first, so a parameter the mask leaves out adds the same zeros to the
    // checksum whatever an earlier bind held.
    mpDiffuse = mpNormalMap = mpSpecularMap = mpReflectionMap = mpLightMap = mpAmbientMap = mpBumpLightMapLookup =
        nullptr;
    for (float& value : mTextureTransform)
        value = 0.0f;
    mTextureMatrixMode = 0;
    mpCamera = nullptr;
    mpAgent = nullptr;
    mScreenAspect = mScreenSpaceUVScaling = 0.0f;

    const ShaderParams* material = context.mpMaterial;
    ZarnTexture* fallback = RenderDevice::GetDefaultTexture();
    if (material == nullptr) {
        // Without a material only the diffuse texture is taken, whatever the mask says, and a null
        // one gets no fall-back.
        mpDiffuse = context.mpDiffuseTexture;
    } else {
        const bool lightMap = material->GetLightMap() != nullptr;
        if (mask.Test(37)) {
            // In this mode white replaces the diffuse texture only where the material has a light
            // map; other materials keep theirs.
            if (RenderDevice::IsLightmapsOnly() && lightMap)
                mpDiffuse = RenderDevice::GetWhiteTexture();
            else
                mpDiffuse = context.mpDiffuseTexture ? context.mpDiffuseTexture : fallback;
        }
        if (mask.Test(39)) {
            // The fall-back texture takes the same route as a real bump map, so the effect
            // receives a normal map in either case.
            ZarnTexture* bump = material->GetBumpMap() ? material->GetBumpMap() : fallback;
            if (bump)
                mpNormalMap = material->IsBumpAsNormalMap() ? bump->GetSwizzledNormalMap(1.0f)
                                                            : bump->GetHeightNormalMap(1.0f);
        }
        // The specular and ambient maps have no fall-back: a material without one leaves null,
        // which Upload passes on.
        if (mask.Test(38))
            mpSpecularMap = material->GetSpecularColorMap();
        if (mask.Test(43))
            mpBumpLightMapLookup = RenderDevice::GetTrigLookupTexture();
        if (mask.Test(42))
            mpAmbientMap = material->GetAmbientMap();
        if (mask.Test(40))
            mpReflectionMap = material->GetEnvMap() ? material->GetEnvMap() : fallback;
        if (mask.Test(41)) {
            // Tests the context's texture and not the material's. A missing one gives the
            // fall-back even in the base-texture mode, so white only replaces a light map that is
            // there.
            if (context.mpLightMapTexture == nullptr) {
                mpLightMap = fallback;
            } else if (RenderDevice::IsBaseTextureOnly()) {
                mpLightMap = RenderDevice::GetWhiteTexture();
            } else {
                mpLightMap = context.mpLightMapTexture;
                mpLightMap->MakeAlphaHDR();
            }
        }
        if (mask.Test(31))
            mScreenAspect = context.mScreenAspect;
        if (mask.Test(30) && material->GetDiffuseMap() != nullptr) {
            // The type is looked up at run time only when the context does not vouch for it. Any
            // other material gives null and keeps the plain texture transform.
            const auto* set = context.mbMaterialIsTriangleSet ? static_cast<const D3DMesh::TriangleSet*>(material)
                                                              : dynamic_cast<const D3DMesh::TriangleSet*>(material);
            if (set && set->mUVGenMode == 1) {
                mTextureMatrixMode = 1;
                // Camera and agent are kept in this mode only, so in the other mode the checksum
                // does not depend on who is drawn or from where.
                mpCamera = context.mpCamera;
                mpAgent = context.mpAgent.Get();
                mScreenSpaceUVScaling = set->mUVScreenSpaceScaling;
            }
            mTextureTransform[0] = context.mXlateU;
            mTextureTransform[1] = context.mXlateV;
            mTextureTransform[2] = context.mScaleU;
            mTextureTransform[3] = context.mScaleV;
            mTextureTransform[4] = context.mRotate;
        }
    }
    // With 8-byte pointers this packs 104 of the 128 bytes ChecksumBytes holds, which leaves room
    // for three more pointers before values are dropped.
    ChecksumBytes bytes;
    bytes.Pointer(mpDiffuse).Pointer(mpNormalMap).Pointer(mpSpecularMap).Pointer(mpReflectionMap);
    bytes.Pointer(mpLightMap).Pointer(mpAmbientMap).Pointer(mpBumpLightMapLookup);
    for (float value : mTextureTransform)
        bytes.Float(value);
    bytes.Int(mTextureMatrixMode).Pointer(mpCamera).Pointer(mpAgent).Float(mScreenAspect).Float(mScreenSpaceUVScaling);
    mChecksum = bytes.Crc();
    return true;
}

void ZarnEffectTexturesInterface::Upload(ZarnEffect& effect, const ZarnEffectParameterMask& mask)
{
    if (mask.Test(31))
        effect.SetFloatParameter(31, mScreenAspect);
    if (mask.Test(30)) {
        // In mode 1 the texture matrix is the agent's unscaled world, view and projection product,
        // and bit 30 also brings parameters 34 to 36 with it. Without a camera or agent none of
        // them is set.
        if (mTextureMatrixMode == 1) {
            if (mpCamera && mpAgent) {
                const Transform node = NodeTransform(mpAgent);
                const Matrix4 worldView =
                    MatrixTransformation(Vector3(1.0f, 1.0f, 1.0f), node.mRot, node.mTrans) * mpCamera->GetViewMatrix();
                float v[4], c[4];
                TransformOrigin(worldView, v);
                const Matrix4 worldViewProjection = worldView * mpCamera->GetProjectionMatrix();
                TransformOrigin(worldViewProjection, c);
                // Dividing by the fourth component gives the origin's place on the screen. The
                // next line also divides by the aspect, which Bind fills only for a mask with 31,
                // so this mode needs 31 beside 30.
                const float sx = c[0] / c[3];
                const float sy = (c[1] / c[3]) / mScreenAspect;
                // The depth v[2] is weighted by what the scaling leaves: a scaling of 0.25 at
                // depth 8 gives 6, so an sx of 0.5 moves u by 3. A scaling of 1 gives no
                // translation.
                const float l = (1.0f - mScreenSpaceUVScaling) * v[2];
                effect.SetMatrixParameter(30, worldViewProjection);
                effect.SetFloatParameter(34, v[2]);
                effect.SetFloatParameter(35, mScreenSpaceUVScaling);
                const float translation[4] = {l * sx, l * sy, 0.0f, 0.0f};
                effect.SetVectorParameter(36, translation);
            }
        } else {
            // Turns degrees into radians and halves them, as a quaternion needs: 90 degrees gives
            // z and w of about 0.7071 each.
            const float half = mTextureTransform[4] * 0.017453292f * 0.5f;
            Quaternion q(0.0f, 0.0f, std::sin(half), std::cos(half));
            const float length = std::sqrt(q.z * q.z + q.w * q.w);
            q = length < 1e-20f ? Quaternion() : Quaternion(0.0f, 0.0f, q.z / length, q.w / length);
            effect.SetMatrixParameter(30, MatrixTransformation(Vector3(mTextureTransform[2], mTextureTransform[3], 1.0f),
                                                               q, Vector3(mTextureTransform[0], mTextureTransform[1], 0.0f)));
        }
    }
    if (mask.Test(37)) {
        effect.SetTextureParameter(37, mpDiffuse);
        // The wrap flags are read from the texture itself, so a null texture leaves the sampler's
        // address modes alone.
        if (mpDiffuse)
            effect.SetSamplerAddress(37, mpDiffuse->mbIsWrapU, mpDiffuse->mbIsWrapV);
    }
    // Null maps are passed on here and below, so a parameter the mask asks for is set even when
    // the material has no such map.
    if (mask.Test(38))
        effect.SetTextureParameter(38, mpSpecularMap);
    if (mask.Test(40))
        effect.SetTextureParameter(40, mpReflectionMap);
    if (mask.Test(41))
        effect.SetTextureParameter(41, mpLightMap);
    if (mask.Test(43))
        effect.SetTextureParameter(43, mpBumpLightMapLookup);
    if (mask.Test(42))
        effect.SetTextureParameter(42, mpAmbientMap);
    if (mask.Test(39))
        effect.SetTextureParameter(39, mpNormalMap);
}
