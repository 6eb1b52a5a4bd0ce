// Drawing a mesh render object: the object-level steps of each pass; the immediate path, which
// draws a set at once with the fixed programs (posing its bones from the skeleton, binding a
// playing movie's frames); and the effect path, which queues one render item per triangle set for
// the render list to draw at the end of the pass.
#include "render/objects/RenderObject_Mesh.h"

#include "animation/SkeletonInstance.h"
#include "foundation/ConsoleLine.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectInstance.h"
#include "render/effects/ZarnEffectParameterInterface.h"
#include "render/effects/ZarnEffectParameters.h"
#include "render/effects/ZarnEffectSceneBinders.h"
#include "render/lists/RenderList.h"
#include "render/buffers/ZarnVertexBuffer.h"
#include "render/movie/MovieTextures.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ZarnPixelShader.h"
#include "render/textures/ZarnTexture.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"

#include <algorithm>
#include <cmath>

namespace {

// Negative when an odd number of axes is flipped, which reverses the winding of the triangles:
// (-1, 1, 1) gives -1, while (-1, -1, 1) gives 1 and needs no correction.
float ScaleProduct(const Vector3& v)
{
    return v.x * v.y * v.z;
}

Vector3 Times(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

} // namespace

// What one Render call carries from one immediately drawn triangle set to the next.
struct ImmediateCall {
    bool mbStatesSet = false;
    // Starts at -1, which no drawn palette can equal because DrawImmediate poses indices from 0
    // up. The first deformable set of a call therefore always poses its bones.
    int32_t mLastPalette = -1;
    Vector3 mPaletteScale;
    // The two outline flags collect over all sets that take the immediate path, and Render acts on
    // them after its loop.
    bool mbComputeOutline = false;
    bool mbDrawOutline = false;
    // The skeleton that poses the bones, looked up once per call (it may be none).
    bool mbSkeletonFound = false;
    // Null is a valid result of the lookup, which is why the separate flag above records that it
    // has been done.
    SkeletonInstance* mpSkeleton = nullptr;
};

namespace {

// The palette kind (toon program or not) of the last immediately drawn set, process-wide.
bool sPaletteToon = false;

bool IsFiniteMatrix(const Matrix4& m)
{
    for (const float value : m.m) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

// Writes four registers, register r receiving column r of the matrix. For example, m(3, 0) arrives
// as the fourth component of the first register.
void UploadTransposed(unsigned startRegister, const Matrix4& m)
{
    float rows[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r][c] = m(c, r);
    RenderDevice::SetVertexShaderConstants(startRegister, rows, 4);
}

Matrix4 ScaleMatrix(const Vector3& scale)
{
    Matrix4 m;
    m(0, 0) = scale.x;
    m(1, 1) = scale.y;
    m(2, 2) = scale.z;
    return m;
}

// The bone matrices of one palette of the mesh, posed by the skeleton relative to its agent; a
// bone the skeleton lacks, or no skeleton at all, gets the scale alone. The palette holds
// D3DMesh::kSkinningPaletteSize matrices; longer palettes are cut to it with one warning per mesh.
void PoseImmediatePalette(D3DMesh& mesh, int32_t paletteIndex, SkeletonInstance* skeleton, const Vector3& scale,
                          Matrix4* palette)
{
    const Matrix4 scaleOnly = ScaleMatrix(scale);
    // The whole palette is filled first because the caller uploads every entry, whatever the
    // number of bones. The early return and the skipped bones below then leave a usable matrix
    // behind, not one from an earlier set.
    for (int k = 0; k < D3DMesh::kSkinningPaletteSize; ++k)
        palette[k] = scaleOnly;
    const Skeleton* resource = skeleton != nullptr ? skeleton->mhSkeleton.GetObject() : nullptr;
    if (resource == nullptr || paletteIndex < 0 || paletteIndex >= mesh.mBonePalettes.GetSize())
        return;
    // The order matters: the update brings the node transforms up to date, and resolving the
    // palettes against this skeleton provides the mSkeletonIndex values read in the loop.
    skeleton->Update();
    mesh.ResolveBonePalettes(resource);
    Transform root;
    if (Agent* agent = skeleton->mpAgent.Get(); agent != nullptr && agent->mpNode)
        root = agent->mpNode->GetWorldTransform();
    // The conjugate equals the inverse for unit quaternions only, here and for the rest rotation
    // below.
    const Quaternion rootInverse = root.mRot.Conjugate();
    const DCArray<D3DMesh::PaletteEntry>& entries = mesh.mBonePalettes[paletteIndex];
    if (entries.GetSize() > D3DMesh::kSkinningPaletteSize && !mesh.mbWarnedLongPalette) {
        mesh.mbWarnedLongPalette = true;
        ConsoleLine(0, "Render") << "Mesh: \"" << mesh.mName << "\" has a bone palette of " << entries.GetSize()
                                 << " bones; only the first " << D3DMesh::kSkinningPaletteSize << " are drawn";
    }
    // A bone index has to be valid in both the skeleton resource and the instance's nodes, so the
    // smaller size is the limit.
    const int32_t bones = std::min(resource->mEntries.GetSize(), skeleton->mNodes.GetSize());
    const int count = std::min(entries.GetSize(), int(D3DMesh::kSkinningPaletteSize));
    for (int k = 0; k < count; ++k) {
        const int32_t b = entries[k].mSkeletonIndex;
        const SkeletonInstance::SklNodeData* data = b >= 0 && b < bones ? &skeleton->mNodes[b] : nullptr;
        if (data == nullptr || !data->mNode)
            continue;
        const Transform& bone = data->mNode->GetWorldTransform();
        const Quaternion restInverse = data->mRestTransform.mRot.Conjugate();
        const Quaternion rotation = rootInverse * bone.mRot;
        const Vector3 position = rootInverse * (bone.mTrans - root.mTrans);
        // Together with the next line this undoes the rest pose and then applies the current one,
        // relative to the root. With no rotations, a rest position of (0, 2, 0) and a bone now at
        // (0, 3, 0) give a translation of (0, 1, 0): the vertices move by the bone's change, not
        // by its full position.
        const Vector3 restOffset = restInverse * -data->mRestTransform.mTrans;
        RenderDevice::MakeTransform(palette[k], position + rotation * restOffset, rotation * restInverse, scale);
    }
}

// An open movie sends a set down the immediate path even when effects are in use, and there its
// frames replace the diffuse texture.
bool PlaysMovie(const RenderObject_Mesh::TextureInstance* texture)
{
    return texture != nullptr && texture->mpMovieFrames != nullptr && texture->mpMovieFrames->mbOpen;
}

void DrawCalls(const D3DMesh::TriangleSet& set)
{
    if (set.mMinVertIndex < 0 || set.mMaxVertIndex < set.mMinVertIndex)
        return;
    const unsigned minIndex = unsigned(set.mMinVertIndex);
    // Both ends are inclusive: indices 10 to 19 make 10 vertices.
    const unsigned vertexCount = unsigned(set.mMaxVertIndex - set.mMinVertIndex + 1);
    if (set.mNumPrimitives > 0 && set.mStartIndex >= 0)
        RenderDevice::DrawIndexedPrimitive(gfx::PrimitiveType::kTriangleList, minIndex, vertexCount,
                                           unsigned(set.mStartIndex), unsigned(set.mNumPrimitives));
    const auto& strips = set.mTriStrips;
    // The array holds the start of each strip followed by the end of the last, so it has one entry
    // more than there are strips. Starts 0, 5 and 9 describe strips of 5 and 4 indices, which give
    // 3 and 2 triangles.
    for (int j = 0; j + 1 < strips.GetSize(); ++j) {
        // A strip of fewer than three indices has no triangle; its count would wrap around.
        const int count = int(strips[j + 1]) - int(strips[j]) - 2;
        if (count > 0)
            RenderDevice::DrawIndexedPrimitive(gfx::PrimitiveType::kTriangleStrip, minIndex, vertexCount,
                                               unsigned(strips[j]), unsigned(count));
    }
}

} // namespace

// Having its own alpha buffer moves all of the object's immediate sets to the alpha pass, whatever
// their blend mode. Render uses this one test for both passes, so a set cannot be drawn in both or
// left out of both.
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
    // Held until the call returns. PrepareToDraw stores the raw mesh pointer, which may be read
    // only under such a lock.
    HandleLock<D3DMesh> lock(mhD3DMesh);
    Node* node = mpAgent != nullptr ? mpAgent->mpNode.Get() : nullptr;
    // An attached object follows the current pose of the agent it hangs from.
    if (node != nullptr && node->mpParent != nullptr) {
        Agent* parent = node->mpParent->GetAgent();
        Node* parentNode = parent != nullptr ? parent->mpNode.Get() : nullptr;
        if (SkeletonInstance* pose =
                parentNode != nullptr ? parentNode->GetObject<SkeletonInstance>(Symbol(), false) : nullptr)
            pose->Update();
    }
    Camera* camera = mpAgent != nullptr ? mpAgent->GetSceneCamera().Get() : nullptr;
    // No game window: nothing to draw into.
    int width = 0, height = 0;
    if (node == nullptr || camera == nullptr || !RenderDevice::GetWindowClientSize(width, height))
        return;
    const Vector3 scale = GetScale();
    // The box describes the mesh at rest, and bones can carry vertices out of it, so a deformable
    // mesh is not culled here.
    if (!mesh->mbDeformable && mbCulling &&
        !camera->IsBoxVisible(mesh->mBoundingBox, node->GetWorldTransform(), scale))
        return;
    // Tested after the pose update above, so an undrawn object can still bring its parent's
    // skeleton up to date.
    if (!mbDraw)
        return;
    PrepareToDraw();
    mesh->UpdateShaders();

    // Read once, so that all sets of this call follow the same choice.
    const bool queueing = RenderDevice::UseNewRenderingSystem();
    ImmediateCall call;
    ZarnEffectRenderContext context;
    if (queueing) {
        context.mpAgent = mpAgent;
        context.mhMesh = mhD3DMesh;
        context.mpMesh = mesh;
        context.mpCamera = camera;
        context.mbCameraFacing = mbCameraFacing;
        context.mCamFacingType = mCamFacingType.mCameraFacingType;
        context.mObjectScale[0] = scale.x, context.mObjectScale[1] = scale.y, context.mObjectScale[2] = scale.z;
        if (mesh->mbDeformable)
            context.mpSkeletonInstance = FindSkeleton();
        // Matrices and debug values are the same for the whole object. They are bound once here,
        // and QueueTriangleSet copies them into the parameters of each set whose effect uses them.
        mObjectParameters.BindAll(kBinderMatrices, context);
        mObjectParameters.BindAll(kBinderDebug, context);
    }

    for (int i = 0; i < mesh->mTriangleSets.GetSize() && i < mTriangleSetInstances.GetSize(); ++i) {
        D3DMesh::TriangleSet& set = mesh->mTriangleSets[i];
        PrepareToDraw();
        // Fetched anew for each set, after PrepareToDraw, since that call may rebuild the array
        // the pointer leads into.
        TextureInstance* texture = GetTextureInstance(set.mDiffuseTextureIndex);
        const bool movie = PlaysMovie(texture);
        if (queueing && !movie && set.mbUsesEffect) {
            QueueTriangleSet(pass, context, set, mTriangleSetInstances[i]);
            continue;
        }
        // Noted before the pass and visibility tests, so a set that is hidden or belongs to the
        // alpha pass still asks for the outline, which is drawn in the opaque pass.
        if (set.mNeedComputeOutline)
            call.mbComputeOutline = true;
        if (set.mNeedRenderOutline)
            call.mbDrawOutline = true;
        const bool belongs = pass == eObjectPassAlpha ? IsAlphaSet(set) : !IsAlphaSet(set);
        if (!belongs || (texture != nullptr && texture->bHide))
            continue;
        DrawImmediate(*mesh, set, texture, *camera, *node, call);
    }
    if (pass == eObjectPassOpaque) {
        if (call.mbComputeOutline)
            mesh->ComputeOutline();
        if (call.mbDrawOutline) {
            // The edges have to exist before their lines can be queued, and the queue is drawn
            // straight away.
            mesh->BuildOutlineEdges();
            mesh->QueueOutlineLines();
            RenderDevice::DrawThickLineQueue();
        }
    }
    // DrawImmediate leaves the mirroring of its last set on the device; this keeps it from
    // reaching the next object.
    RenderDevice::SetMirrored(false);
}

void RenderObject_Mesh::DrawImmediate(D3DMesh& mesh, D3DMesh::TriangleSet& set, TextureInstance* texture,
                                      Camera& camera, Node& node, ImmediateCall& call)
{
    namespace RD = RenderDevice;
    using gfx::RenderState;
    const Vector3 scale = GetScale();
    if (!mesh.mbDeformable && mbCulling && !camera.IsBoxVisible(set.mBoundingBox, node.GetWorldTransform(), scale))
        return;
    // Bound again for every set, not with the shared streams below, because the second pass of a
    // toon set puts the smooth normals on stream 2.
    if (ZarnVertexBuffer* normals = mesh.GetVertexBuffer(D3DMesh::kStreamNormals))
        RD::SetStreamSource(2, normals);
    // States that hold for the whole object are set by the first set that survives culling, so a
    // call whose sets are all culled leaves them untouched.
    if (!call.mbStatesSet) {
        RD::SetCamera(&camera);
        RD::SetRenderState(RenderState::kClipping, 1);
        RD::SetRenderState(RenderState::kZEnable, mbZTest ? 1 : 0);
        RD::SetRenderState(RenderState::kZWriteEnable, mbZWrite ? 1 : 0);
        RD::SetZFunc(mZFunc.mZTestType);
        RD::SetRenderState(RenderState::kColorWriteEnable, mbColorWrite ? uint32_t(gfx::ColorWrite::kAll) : 0u);
        for (uint32_t stage = 0; stage < 3; ++stage)
            RD::SetTextureStageState(stage, gfx::TextureStageState::kTexCoordIndex, stage);
        RD::SetIndices(mesh.GetIndexBuffer());
        RD::SetStreamSource(0, mesh.GetVertexBuffer(D3DMesh::kStreamPositions));
        ZarnVertexBuffer* uv0 = mesh.GetVertexBuffer(D3DMesh::kStreamTexCoords0);
        ZarnVertexBuffer* uv1 = mesh.GetVertexBuffer(D3DMesh::kStreamTexCoords1);
        if (uv0 != nullptr)
            RD::SetStreamSource(1, uv0);
        // Without second texture coordinates, stream 5 repeats the first ones so that it does not
        // keep another mesh's buffer.
        if (uv1 != nullptr || uv0 != nullptr)
            RD::SetStreamSource(5, uv1 != nullptr ? uv1 : uv0);
        // The object's own alpha comes first, then the mesh's stream, then a stream of unit
        // weights sized to the mesh, so the program has alpha to read in each case.
        ZarnVertexBuffer* alpha = GetCurrentAlphaBuffer();
        if (alpha == nullptr)
            alpha = mesh.GetVertexBuffer(D3DMesh::kStreamVertexAlpha);
        if (alpha == nullptr)
            alpha = RD::GetUnitWeightStream(mesh.GetVertexCount());
        RD::SetStreamSource(6, alpha);
        if (ZarnVertexBuffer* tangents = mesh.GetVertexBuffer(D3DMesh::kStreamTangents))
            RD::SetStreamSource(7, tangents);
        if (mesh.mbDeformable) {
            RD::SetStreamSource(3, mesh.GetVertexBuffer(D3DMesh::kStreamBlendWeights));
            RD::SetStreamSource(4, mesh.GetVertexBuffer(D3DMesh::kStreamBoneIndices));
        }
        call.mbStatesSet = true;
    }
    const Vector3 shaderScale = texture != nullptr ? texture->mShaderScale : Vector3(1.0f, 1.0f, 1.0f);
    // Both scales count. A texture's shader scale of (-1, 1, 1) on an object scaled by (-1, 1, 1)
    // cancels out, and the set is not mirrored.
    RD::SetMirrored(ScaleProduct(Times(shaderScale, scale)) < 0.0f);

    D3DShader* program = set.mpVertexShader;
    const bool toon = program != nullptr && program->IsToon();
    Matrix4* palette = D3DMesh::GetSkinningPalette();
    if (mesh.mbDeformable && set.mBonePaletteIndex >= 0) {
        // Posing is skipped while consecutive sets share the palette index, the program kind and
        // the shader scale. The kind matters because the two kinds receive the matrices
        // differently: a plain program after a toon one would find its registers not filled.
        const bool rebuild = set.mBonePaletteIndex != call.mLastPalette || toon != sPaletteToon ||
                             !(shaderScale == call.mPaletteScale);
        if (rebuild) {
            if (!call.mbSkeletonFound) {
                call.mpSkeleton = FindSkeleton();
                call.mbSkeletonFound = true;
            }
            PoseImmediatePalette(mesh, set.mBonePaletteIndex, call.mpSkeleton, shaderScale, palette);
            if (!toon) {
                // Each matrix takes four registers from 24 on, so bone 2 occupies 32 to 35. A toon
                // program gets the array by name in the pass loop instead.
                for (int k = 0; k < D3DMesh::kSkinningPaletteSize; ++k)
                    UploadTransposed(24u + 4u * unsigned(k), palette[k]);
            }
            call.mLastPalette = set.mBonePaletteIndex;
            call.mPaletteScale = shaderScale;
            sPaletteToon = toon;
        }
    }
    RD::SetCullMode(set.mbDoubleSided ? 1u : 2u);

    const Transform& world = node.GetWorldTransform();
    if (!mbCameraFacing) {
        RD::SetWorldTransform(world.mTrans, world.mRot, scale);
    } else {
        Agent* cameraAgent = camera.GetAgent();
        // Without a camera agent or node the identity rotation stands in, and the object faces
        // along fixed axes.
        const Quaternion cameraRotation = cameraAgent != nullptr && cameraAgent->mpNode
                                              ? cameraAgent->mpNode->GetWorldTransform().mRot
                                              : Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
        if (mCamFacingType.mCameraFacingType == 0) {
            // The quaternion (0, 1, 0, 0) is a half turn about Y. It points the object's Z axis
            // against the camera's, so its front is turned towards the viewer.
            RD::SetWorldTransform(world.mTrans, cameraRotation * Quaternion(0.0f, 1.0f, 0.0f, 0.0f), scale);
        } else if (mCamFacingType.mCameraFacingType == 1) {
            // This type turns about the vertical only: y stays the world's up, and the camera
            // supplies just the sideways direction. An unrotated camera gives x = (-1, 0, 0) and z
            // = (0, 0, -1), the same half turn as the other type, but a camera that looks down
            // does not tilt the object.
            const Vector3 up = cameraRotation * Vector3(0.0f, 1.0f, 0.0f);
            const Vector3 forward = cameraRotation * Vector3(0.0f, 0.0f, 1.0f);
            // A vector of almost no length is returned as it is, to avoid dividing by zero.
            const auto unit = [](Vector3 v) { return v.Length() < 1e-20f ? v : v / v.Length(); };
            const Vector3 x = unit(Cross(forward, up));
            const Vector3 y(0.0f, 1.0f, 0.0f);
            const Vector3 z = unit(Cross(x, y));
            RD::SetWorldFromAxes(world.mTrans, x, y, z, scale.x, scale.y, scale.z);
        }
    }
    // The set belongs to the mesh, which other objects may draw too, so this object's light group
    // is written into it again before each draw.
    if (texture != nullptr)
        set.mLightingGroup = texture->mLightingGroup;

    ZarnPixelShader* pixels = set.mpPixelShader;
    // The fallback may be missing as well, so the later uses of pixels still test for null.
    if (pixels == nullptr) {
        pixels = ZarnPixelShader::FindShader(Symbol("Simple"));
        if (pixels != nullptr)
            pixels->SetupStages(set, 0);
    }
    Matrix4 textureTransform;
    const bool movie = PlaysMovie(texture);
    if (!movie) {
        const int stage = pixels != nullptr ? pixels->GetDiffuseStage() : 0;
        ZarnTexture* own = D3DMesh::TriangleSet::TextureOf(set.mhDiffuseMap);
        ZarnTexture* drawn = texture != nullptr ? texture->mhTexture.GetObject() : own;
        // The set's own diffuse map decides whether it is textured at all. An instance's
        // replacement is drawn only where the set had a texture; otherwise the stage is cleared so
        // that the previous one does not show.
        if (own == nullptr || drawn == nullptr) {
            RD::ClearTexture(stage);
        } else {
            RD::SetTexture(unsigned(stage), drawn);
            const uint32_t sampler = uint32_t(stage);
            // Sampler state stays with the device's stage, not with the texture, so all five
            // settings are made again for the one now bound.
            RD::SetSamplerState(sampler, gfx::SamplerState::kMinFilter,
                                drawn->mbIsFiltered ? RD::GetBestMinFilter() : uint32_t(gfx::Filter::kPoint));
            RD::SetSamplerState(sampler, gfx::SamplerState::kMagFilter,
                                drawn->mbIsFiltered ? RD::GetBestMagFilter() : uint32_t(gfx::Filter::kPoint));
            RD::SetSamplerState(sampler, gfx::SamplerState::kMipFilter,
                                drawn->mbIsMipMapped ? uint32_t(gfx::Filter::kLinear) : uint32_t(gfx::Filter::kNone));
            RD::SetSamplerState(sampler, gfx::SamplerState::kAddressU,
                                drawn->mbIsWrapU ? uint32_t(gfx::Address::kWrap) : uint32_t(gfx::Address::kClamp));
            RD::SetSamplerState(sampler, gfx::SamplerState::kAddressV,
                                drawn->mbIsWrapV ? uint32_t(gfx::Address::kWrap) : uint32_t(gfx::Address::kClamp));
            if (texture != nullptr) {
                // Degrees to half the angle in radians, as a quaternion needs: 90 degrees gives
                // about 0.785, whose sine and cosine are both about 0.707.
                const float h = texture->mRotate * 0.017453292f / 2.0f;
                Quaternion rotation(0.0f, 0.0f, std::sin(h), std::cos(h));
                rotation.Normalize();
                RD::MakeTransform(textureTransform, Vector3(texture->mXlateU, texture->mXlateV, 0.0f), rotation,
                                  Vector3(texture->mScaleU, texture->mScaleV, 1.0f));
            }
        }
    }
    // A transform from bad numbers never reaches the device.
    if (!IsFiniteMatrix(textureTransform))
        textureTransform = Matrix4();
    // Uploaded even for a movie or an untextured set, since registers 4 to 7 would otherwise keep
    // the transform of the set drawn before.
    UploadTransposed(4, textureTransform);

    if (program == nullptr)
        return;
    const bool debugLighting = texture != nullptr && texture->bDebugLighting;
    const int passes = program->GetPassCount(set);
    // At least one pass is drawn, even when the program reports none.
    for (int p = 0; p < std::max(passes, 1); ++p) {
        // The second pass of a toon set uses the smooth normals on stream 2 and finds the ordinary
        // ones on stream 8. Nothing here switches back: later passes keep this layout, and the
        // next set binds its own normals.
        if (p == 1) {
            ZarnVertexBuffer* smooth = mesh.GetVertexBuffer(D3DMesh::kStreamSmoothNormals);
            if (smooth != nullptr && set.mbToonRendering)
                RD::SetStreamSource(2, smooth);
            if (ZarnVertexBuffer* normals = mesh.GetVertexBuffer(D3DMesh::kStreamNormals))
                RD::SetStreamSource(8, normals);
        }
        const int variant = program->GetVariant(p, set);
        RD::SetVertexShaderVariant(program, unsigned(variant));
        program->SetConstants(mpAgent, set, variant, uint8_t(debugLighting));
        if (mesh.mbDeformable && toon)
            RD::SetShaderConstantMatrixArray(program, p, "bonesPalette", D3DMesh::kSkinningPaletteSize, palette);
        // The movie's frames are bound for the first pass; later passes take their stages from the
        // pixel shader.
        if (p == 0 && movie) {
            MovieTextures::BindForDraw(*texture->mpMovieFrames);
        } else if (pixels != nullptr) {
            pixels->SetupStages(set, p);
        }
        // Has to come before the draw calls, and runs in the first pass alone because the bones do
        // not change between passes.
        if (p == 0 && set.mNeedSWSkinning && mesh.mbDeformable)
            mesh.SoftwareSkin(palette, D3DMesh::kSkinningPaletteSize, set);
        DrawCalls(set);
        if (passes <= 1)
            break;
    }
    if (movie) {
        MovieTextures::UnbindAfterDraw();
    }
}

SkeletonInstance* RenderObject_Mesh::FindSkeleton() const
{
    Agent* agent = mpAgent;
    Ptr<Agent> shared;
    if (mbShareSkeleton) {
        shared = Agent::FindAgent(std::string_view(mSharedSkeletonAgentName.c_str(), mSharedSkeletonAgentName.Length()));
        agent = shared.Get();
    }
    return agent != nullptr && agent->mpNode ? agent->mpNode->GetObject<SkeletonInstance>(Symbol(), false) : nullptr;
}

// Works in two stages: everything that can reject the set comes first, then the parameters are
// bound and an item is filled. The context is shared by all sets of one Render call, so each field
// that depends on the set is written again here.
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
    // Reset to null for a set without a light map, or it would inherit the one of the set queued
    // before.
    context.mpLightMapTexture = lightMapIndex >= 0 && lightMapIndex < mLightMapTextureInstances.GetSize()
                                    ? mLightMapTextureInstances[lightMapIndex].mhTexture.GetObject()
                                    : nullptr;
    // A material effect is chosen on first need, when the set has none that is usable yet.
    if (set.mpEffect == nullptr || set.mpEffect->GetEffect() == nullptr)
        mesh->ChooseMaterialEffect(set);
    const ZarnEffectInstance* effect = D3DMesh::GetPassEffect(set, pass, mesh->mbDeformable);
    if (effect == nullptr || effect->GetEffect() == nullptr || effect->GetPassCount(String()) == 0)
        return false;
    const Vector3 scale = GetScale();
    // Culls by the set's sphere, where the immediate path uses its box. Deformable meshes are
    // again exempt, because their bones may move vertices outside the resting bounds.
    if (!mesh->mbDeformable && mbCulling && context.mpCamera != nullptr &&
        !context.mpCamera->IsSphereVisible(set.mBoundingSphere, node->GetWorldTransform(), scale))
        return false;
    const Vector3 shaderScale = texture != nullptr ? texture->mShaderScale : Vector3(1.0f, 1.0f, 1.0f);
    const bool mirrored = ScaleProduct(Times(shaderScale, scale)) < 0.0f;
    if (texture != nullptr)
        set.mLightingGroup = texture->mLightingGroup;

    context.mpMaterial = &set;
    context.mbMaterialIsTriangleSet = true;
    // Without a texture instance the neutral values go in: no rotation or shift and a scale of 1,
    // not the values left by the last set.
    context.mpDiffuseTexture = texture != nullptr ? texture->mhTexture.GetObject() : nullptr;
    context.mRotate = texture != nullptr ? texture->mRotate : 0.0f;
    context.mScaleU = texture != nullptr ? texture->mScaleU : 1.0f;
    context.mScaleV = texture != nullptr ? texture->mScaleV : 1.0f;
    context.mXlateU = texture != nullptr ? texture->mXlateU : 0.0f;
    context.mXlateV = texture != nullptr ? texture->mXlateV : 0.0f;
    context.mScreenAspect = RenderDevice::GetScreenAspect();

    ZarnEffectParameterSet& parameters = instance.mParameters;
    for (const int kind : {kBinderMatrices, kBinderDebug}) {
        // Copying saves binding again what Render has already bound once for the object.
        if (effect->UsesParameterBinder(kind))
            parameters.CopyBinder(kind, mObjectParameters);
    }
    for (const int kind : {kBinderLights, kBinderTextures, kBinderMaterial, kBinderAfterEffect}) {
        // These depend on the material, light map and texture placed in the context above, so they
        // cannot be bound any earlier.
        if (effect->UsesParameterBinder(kind))
            parameters.BindAll(kind, context);
    }
    if (mesh->mbDeformable && effect->UsesParameterBinder(kBinderSkinning)) {
        // The shader scale goes into the bone matrices, so it and the palette index must be in the
        // context before the skinning binder runs.
        context.mShaderScale[0] = shaderScale.x, context.mShaderScale[1] = shaderScale.y;
        context.mShaderScale[2] = shaderScale.z;
        context.mBonePaletteIndex = set.mBonePaletteIndex;
        parameters.BindAll(kBinderSkinning, context);
    }

    // The same order of choice as on the immediate path, but here the alpha travels in stream 5,
    // where that path uses stream 6.
    ZarnVertexBuffer* stream5 = alphaBuffer;
    if (stream5 == nullptr)
        stream5 = mesh->GetVertexBuffer(D3DMesh::kStreamVertexAlpha);
    if (stream5 == nullptr)
        stream5 = RenderDevice::GetUnitWeightStream(mesh->GetVertexCount());

    // Taken only after the last test that can reject the set, so the list receives no half-filled
    // items.
    RenderList::Item* item = RenderList::NewItem();

    int level = 0, quality = 0;
    ZarnEffect::GetShaderQuality(level, quality);
    if (effect->UsesParameterBinder(kBinderLights) && level != 1) {
        const auto* lights = static_cast<const ZarnEffectLightsInterface*>(parameters.PeekBinder(kBinderLights));
        int count = 0;
        // Stays true while no light adds diffuse light on top of a light map; one light with
        // mbDynamicOnLightMap is enough to clear it.
        bool noDiffuse = true;
        if (lights != nullptr) {
            for (const LightInstance* light : lights->mpLights) {
                if (light == nullptr)
                    continue;
                ++count;
                if (light->mbDynamicOnLightMap)
                    noDiffuse = false;
            }
            // The directional light's diffuse share on a light map is kept as a point light's is.
            if (lights->mpDirectionalLight != nullptr && lights->mpDirectionalLight->mbDynamicOnLightMap)
                noDiffuse = false;
        }
        // No light at all is handled as one, since the variants start at a single light.
        if (count == 0)
            count = 1;
        // Three lights with diffuse are what the effect already chosen covers, so that case looks
        // for no variant.
        if (noDiffuse || count != 3) {
            noDiffuse = noDiffuse && (effect->GetEffect()->mFeatures & ZarnEffect::kFeatureLightMap) != 0;
            // The variant combines the light count with the no-diffuse bit: three lights give 0 or
            // 1, two give 2 or 3, one gives 4 or 5. Two lights without diffuse on an effect with
            // the light-map feature give 3; without that feature the bit is dropped and the result
            // is 2.
            const int32_t variant = count == 2 ? 2 + int32_t(noDiffuse) : count == 1 ? 4 + int32_t(noDiffuse)
                                                                                      : int32_t(noDiffuse);
            // A variant that cannot be made leaves the set's own effect.
            const ZarnEffectInstance* chosen = set.GetEffectForPass(pass, mesh->mbDeformable, variant);
            if (chosen != nullptr && chosen->GetEffect() != nullptr)
                effect = chosen;
        }
    }

    item->mObject.Bind(this);
    item->mpEffect = effect;
    // The item points into mTriangleSetInstances and does not copy, so that array must not be
    // rebuilt or resized before the list is drawn. Queueing the same set again also rewrites these
    // parameters.
    item->mpParameters = &parameters;
    item->mhMesh = mhD3DMesh;
    item->mpTriangleSet = &set;
    item->mpStream5 = stream5;
    // UpdateAnimatedValues sets the two flags when it has written a sample this frame. Otherwise
    // the override is null, so an animated buffer without a current pose is not used.
    if (set.mbVertexAnimation) {
        item->mpStream0Override = mbPositionsAnimated ? mpAnimatedPositions : nullptr;
        item->mpStream2Override = mbNormalsAnimated ? mpAnimatedNormals : nullptr;
    }
    item->mZFunc = uint8_t(mZFunc.mZTestType);
    item->mBlendMode = uint8_t(set.mAlphaMode);
    uint8_t flags = 0;
    if (mbZTest)
        flags |= RenderList::kFlagZEnable;
    // A glowing set in the alpha pass leaves depth unwritten even when the object asks for depth
    // writes.
    if (mbZWrite && !(pass == eObjectPassAlpha && set.mGlowIntensity > 0.0f))
        flags |= RenderList::kFlagZWrite;
    if (mirrored)
        flags |= RenderList::kFlagMirrored;
    if (set.mbDoubleSided)
        flags |= RenderList::kFlagNoCull;
    item->mFlags = flags;
    return true;
}
