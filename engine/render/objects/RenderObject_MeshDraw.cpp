// Drawing a mesh render object: the object-level steps of each pass, and the effect path, which
// queues one render item per triangle set for the render list to draw at the end of the pass.
#include "scene/RenderObject_Mesh.h"

#include "animation/SkeletonInstance.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectInstance.h"
#include "render/effects/ZarnEffectParameterInterface.h"
#include "render/effects/ZarnEffectParameters.h"
#include "render/effects/ZarnEffectSceneBinders.h"
#include "render/lists/RenderList.h"
#include "render/meshes/ZarnVertexBuffer.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"

namespace {

float ScaleProduct(const Vector3& v)
{
    return v.x * v.y * v.z;
}

Vector3 Times(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

} // namespace

bool RenderObject_Mesh::IsAlphaSet(const D3DMesh::TriangleSet& set) const
{
    return GetCurrentAlphaBuffer() != nullptr || set.mAlphaMode == RenderDevice::kBlendAlpha || mbForceAsAlpha;
}

void RenderObject_Mesh::Render(int32_t pass)
{
    if (mhD3DMesh.IsEmpty())
        return;
    D3DMesh* mesh = mhD3DMesh.GetObject();
    if (mesh == nullptr)
        return;
    HandleLock<D3DMesh> lock(mhD3DMesh);
    Node* node = mpAgent != nullptr ? mpAgent->mpNode.Get() : nullptr;
    Camera* camera = mpAgent != nullptr ? mpAgent->GetSceneCamera().Get() : nullptr;
    if (node == nullptr || camera == nullptr)
        return;
    const Vector3 scale = GetScale();
    if (!mesh->mbDeformable && mbCulling &&
        !camera->IsBoxVisible(mesh->mBoundingBox, node->GetWorldTransform(), scale))
        return;
    if (!mbDraw)
        return;
    PrepareToDraw();
    mesh->UpdateShaders();

    const bool queueing = RenderDevice::UseNewRenderingSystem();
    ZarnEffectRenderContext context;
    if (queueing) {
        context.mpAgent = mpAgent;
        context.mhMesh = mhD3DMesh;
        context.mpMesh = mesh;
        context.mpCamera = camera;
        context.mbCameraFacing = mbCameraFacing;
        context.mCamFacingType = mCamFacingType.mCameraFacingType;
        context.mObjectScale[0] = scale.x, context.mObjectScale[1] = scale.y, context.mObjectScale[2] = scale.z;
        if (mesh->mbDeformable) {
            Agent* skeletonAgent = mpAgent;
            Ptr<Agent> shared;
            if (mbShareSkeleton) {
                shared = Agent::FindAgent(std::string_view(mSharedSkeletonAgentName.c_str(),
                                                           mSharedSkeletonAgentName.Length()));
                skeletonAgent = shared.Get();
            }
            context.mpSkeletonInstance = skeletonAgent != nullptr && skeletonAgent->mpNode
                                             ? skeletonAgent->mpNode->GetObject<SkeletonInstance>(Symbol(), false)
                                             : nullptr;
        }
        mObjectParameters.BindAll(kBinderMatrices, context);
        mObjectParameters.BindAll(kBinderDebug, context);
    }

    for (int i = 0; i < mesh->mTriangleSets.GetSize() && i < mTriangleSetInstances.GetSize(); ++i) {
        D3DMesh::TriangleSet& set = mesh->mTriangleSets[i];
        PrepareToDraw();
        TextureInstance* texture = GetTextureInstance(set.mDiffuseTextureIndex);
        const bool movie = texture != nullptr && texture->mpMoviePlayer != nullptr;
        if (queueing && !movie && set.mbUsesEffect) {
            QueueTriangleSet(pass, context, set, mTriangleSetInstances[i]);
            continue;
        }
        // The immediate path draws with the fixed programs; it is not built yet, so these sets
        // are not drawn.
    }
}

bool RenderObject_Mesh::QueueTriangleSet(int32_t pass, ZarnEffectRenderContext& context, D3DMesh::TriangleSet& set,
                                         TriangleSetInstance& instance)
{
    D3DMesh* mesh = mhD3DMesh.GetObject();
    Node* node = mpAgent != nullptr ? mpAgent->mpNode.Get() : nullptr;
    if (mesh == nullptr || node == nullptr)
        return false;
    ZarnVertexBuffer* const alphaBuffer = GetCurrentAlphaBuffer();
    const bool alpha = mbForceAsAlpha || alphaBuffer != nullptr;
    if (!set.DrawsInPass(pass, alpha))
        return false;
    TextureInstance* texture = GetTextureInstance(set.mDiffuseTextureIndex);
    if (texture != nullptr && texture->bHide)
        return false;
    const int lightMapIndex = set.mLightMapTextureIndex;
    context.mpLightMapTexture = lightMapIndex >= 0 && lightMapIndex < mLightMapTextureInstances.GetSize()
                                    ? mLightMapTextureInstances[lightMapIndex].mhTexture.GetObject()
                                    : nullptr;
    if (set.mpEffect == nullptr || set.mpEffect->mpEffect == nullptr)
        mesh->ChooseMaterialEffect(set);
    const ZarnEffectInstance* effect = D3DMesh::GetPassEffect(set, pass, mesh->mbDeformable);
    if (effect == nullptr || effect->mpEffect == nullptr || effect->GetPassCount(String()) == 0)
        return false;
    const Vector3 scale = GetScale();
    if (!mesh->mbDeformable && mbCulling && context.mpCamera != nullptr &&
        !context.mpCamera->IsSphereVisible(set.mBoundingSphere, node->GetWorldTransform(), scale))
        return false;
    const Vector3 shaderScale = texture != nullptr ? texture->mShaderScale : Vector3(1.0f, 1.0f, 1.0f);
    const bool mirrored = ScaleProduct(Times(shaderScale, scale)) < 0.0f;
    if (texture != nullptr)
        set.mLightingGroup = texture->mLightingGroup;

    context.mpMaterial = &set;
    context.mpDiffuseTexture = texture != nullptr ? texture->mhTexture.GetObject() : nullptr;
    context.mRotate = texture != nullptr ? texture->mRotate : 0.0f;
    context.mScaleU = texture != nullptr ? texture->mScaleU : 1.0f;
    context.mScaleV = texture != nullptr ? texture->mScaleV : 1.0f;
    context.mXlateU = texture != nullptr ? texture->mXlateU : 0.0f;
    context.mXlateV = texture != nullptr ? texture->mXlateV : 0.0f;
    context.mScreenAspect = RenderDevice::GetScreenAspect();

    ZarnEffectParameterSet& parameters = instance.mParameters;
    for (const int kind : {kBinderMatrices, kBinderDebug}) {
        if (effect->UsesParameterBinder(kind))
            parameters.CopyBinder(kind, mObjectParameters);
    }
    for (const int kind : {kBinderLights, kBinderTextures, kBinderMaterial, kBinderAfterEffect}) {
        if (effect->UsesParameterBinder(kind))
            parameters.BindAll(kind, context);
    }
    if (mesh->mbDeformable && effect->UsesParameterBinder(kBinderSkinning)) {
        context.mShaderScale[0] = shaderScale.x, context.mShaderScale[1] = shaderScale.y;
        context.mShaderScale[2] = shaderScale.z;
        context.mBonePaletteIndex = set.mBonePaletteIndex;
        parameters.BindAll(kBinderSkinning, context);
    }

    ZarnVertexBuffer* stream5 = alphaBuffer;
    if (stream5 == nullptr)
        stream5 = mesh->GetVertexBuffer(D3DMesh::kStreamVertexAlpha);
    if (stream5 == nullptr)
        stream5 = RenderDevice::GetUnitWeightStream();

    RenderList::Item* item = RenderList::NewItem();

    int level = 0, quality = 0;
    ZarnEffect::GetShaderQuality(level, quality);
    if (effect->UsesParameterBinder(kBinderLights) && level != 1) {
        const auto* lights = static_cast<const ZarnEffectLightsInterface*>(parameters.PeekBinder(kBinderLights));
        int count = 0;
        bool noDiffuse = true;
        if (lights != nullptr) {
            for (const LightInstance* light : lights->mpLights) {
                if (light == nullptr)
                    continue;
                ++count;
                if (light->mbDynamicOnLightMap)
                    noDiffuse = false;
            }
        }
        if (count == 0)
            count = 1;
        if (noDiffuse || count != 3) {
            noDiffuse = noDiffuse && (effect->mpEffect->mFeatures & ZarnEffect::kFeatureLightMap) != 0;
            const int32_t variant = count == 2 ? 2 + int32_t(noDiffuse) : count == 1 ? 4 + int32_t(noDiffuse)
                                                                                      : int32_t(noDiffuse);
            if (const ZarnEffectInstance* chosen = set.GetEffectForPass(pass, mesh->mbDeformable, variant))
                effect = chosen;
        }
    }

    item->mpObject = this;
    item->mpEffect = effect;
    item->mpParameters = &parameters;
    item->mhMesh = mhD3DMesh;
    item->mpTriangleSet = &set;
    item->mpStream5 = stream5;
    if (set.mbVertexAnimation) {
        item->mpStream0Override = mbPositionsAnimated ? mpAnimatedPositions : nullptr;
        item->mpStream2Override = mbNormalsAnimated ? mpAnimatedNormals : nullptr;
    }
    item->mZFunc = uint8_t(mZFunc.mZTestType);
    item->mBlendMode = uint8_t(set.mAlphaMode);
    uint8_t flags = 0;
    if (mbZTest)
        flags |= RenderList::kFlagZEnable;
    if (mbZWrite && !(pass == 1 && set.mGlowIntensity > 0.0f))
        flags |= RenderList::kFlagZWrite;
    if (mirrored)
        flags |= RenderList::kFlagMirrored;
    if (set.mbDoubleSided)
        flags |= RenderList::kFlagNoCull;
    item->mFlags = flags;
    return true;
}
