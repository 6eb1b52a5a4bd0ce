// Animated textures and vertices of a mesh render object: the animation manager hands texture and
// vertex values to mixers kept per texture instance and per vertex animation, and once a frame the
// mixed results are written into the texture instances and the two animated-vertex buffers.
#include "render/objects/RenderObject_Mesh.h"

#include "animation/AnimationMixer.h"
#include "animation/ZarnVertexSampleMix.h"
#include "animation/ZarnVertexSampleValues.h"
#include "foundation/ConsoleLine.h"
#include "render/buffers/ZarnVertexBuffer.h"
#include "render/textures/ZarnTexture.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Kind codes of the values that animate a texture instance, in mixer order, and of vertex values.
constexpr int kTextureKindFirst = 17;
// This kind also ends the float range. Kinds 17 to 21 become indices into mFloats by subtracting
// 17, so 21 is mFloats[4], and a new float kind would need both a larger array and a shifted
// boundary here.
constexpr int kTextureKindName = 22;
constexpr int kTextureKindVisible = 23;
constexpr int kVertexKindPositions = 65;
constexpr int kVertexKindNormals = 66;

// The seven mixers of one texture instance: five floats (xlate u, v, scale u, v, rotate), the
// texture by name, and visibility.
struct TextureAnimation final : TextureMixerRecord {
    // The order is shared with the members array in UpdateAnimatedValues, which pairs mixer m with
    // a field of the texture instance. Change both together.
    AnimationMixer<float, 0> mFloats[5];
    AnimationMixer<String, 0> mTexture;
    AnimationMixer<bool, 0> mVisible;

    // Null for a kind outside 17 to 23. AddAnimatedTextureValue dereferences the result directly
    // and relies on having tested that range first.
    AnimationMixerBase* ForKind(int kind)
    {
        if (kind >= kTextureKindFirst && kind < kTextureKindName)
            return &mFloats[kind - kTextureKindFirst];
        if (kind == kTextureKindName)
            return &mTexture;
        if (kind == kTextureKindVisible)
            return &mVisible;
        return nullptr;
    }
    // The controller is taken out of all seven mixers, because the record does not keep note of
    // which kinds it feeds.
    void RemoveValue(PlaybackController* controller)
    {
        for (AnimationMixer<float, 0>& mixer : mFloats)
            mixer.RemoveValue(controller);
        mTexture.RemoveValue(controller);
        mVisible.RemoveValue(controller);
    }
};

// The texture and vertex records are reached through base pointers and cast back with static_cast,
// which checks nothing. A positions slot must therefore hold a PositionsMixer and a normals slot a
// NormalsMixer.
template <class D>
struct VertexAnimationMixer final : VertexMixerRecord {
    AnimationMixer<ZarnVertexBufferSample<D>, 0> mMixer;
};
using PositionsMixer = VertexAnimationMixer<ZarnPositionSampleData>;
using NormalsMixer = VertexAnimationMixer<ZarnNormalSampleData>;

void ReportUnloadedMesh(const char* function, const Handle<D3DMesh>& mesh)
{
    ConsoleLine(0, nullptr) << function << ": Attempting to animate mesh \"" << mesh.GetObjectName()
                            << "\", but the mesh could not be loaded.";
}

// Locks on first need, so a buffer that receives no sample this frame is never locked. The flag
// belongs to the caller, which passes the same one for all ranges and unlocks once at the end.
// After a failed lock it stays false and the next range tries again.
bool LockOnce(ZarnVertexBuffer* buffer, bool& locked)
{
    if (!locked)
        locked = buffer->Lock(0);
    return locked;
}

// The mixed sample written over vertices [first, first + count) of a locked buffer. Counts and the
// range come from the mesh file and the animation: only what both the sample and the buffer hold
// is written. Samples of one size are mixed straight into the buffer; others go through the
// mixer's own sample and are copied.
template <class D>
bool WriteMixedSample(VertexAnimationMixer<D>* record, ZarnVertexBuffer* buffer, bool& locked, int32_t first,
                      int32_t count)
{
    if (record == nullptr || buffer == nullptr)
        return false;
    ZarnVertexSampleMix mix;
    if (buffer->mVertSize == ZarnVertexSampleDataBase::kVertexSize && mix.Gather(record->mMixer)) {
        // Written as a negated comparison so that a NaN contribution is rejected too, not just a
        // tiny one.
        if (!(mix.GetContribution() > 1e-6f) || first < 0 || first >= buffer->mNumVerts)
            return false;
        // With first 90, count 40, a sample of 100 vertices and a buffer of 120, n is min(40, 100,
        // 30) = 30. A range that comes out empty returns before the lock is taken.
        const int32_t n = std::min({count, mix.GetVertexCount(), buffer->mNumVerts - first});
        if (n <= 0 || !LockOnce(buffer, locked))
            return false;
        mix.Write(reinterpret_cast<float*>(buffer->mpLockedData + size_t(first) * size_t(buffer->mVertSize)), n);
        return true;
    }
    // ComputeValue leaves the mixed sample in mCurrentValue, so it has to run before that member
    // is read below.
    const ComputedValue mixed = record->mMixer.ComputeValue(0.0f, 1.0f);
    if (!(mixed.mContribution > 1e-6f))
        return false;
    const ZarnVertexSampleDataBase* data = record->mMixer.mCurrentValue.PeekData();
    if (data == nullptr || data->mpData == nullptr || first < 0 || first >= buffer->mNumVerts)
        return false;
    // A sample of another vertex layout than the buffer's would be written out of step.
    if (data->mVertSize != buffer->mVertSize)
        return false;
    const int32_t n = std::min({count, data->mNumVerts, buffer->mNumVerts - first});
    if (n <= 0 || !LockOnce(buffer, locked))
        return false;
    const size_t size = size_t(buffer->mVertSize);
    std::memcpy(buffer->mpLockedData + size_t(first) * size, data->mpData, size_t(n) * size);
    return true;
}

} // namespace

// Finds the texture by comparing the value's name with the mesh's diffuse texture names, then
// hands the value to the mixer for its kind at weight 1. True means a mixer took it; false covers
// missing arguments, an unnamed value, an unloaded mesh, an unknown name, a foreign kind or failed
// allocation.
bool RenderObject_Mesh::AddAnimatedTextureValue(PlaybackController* controller, AnimationValueInterfaceBase* value)
{
    if (controller == nullptr || value == nullptr || value->mName.IsEmpty())
        return false;
    D3DMesh* mesh = mhD3DMesh.IsEmpty() ? nullptr : mhD3DMesh.GetObject();
    if (mesh == nullptr) {
        ReportUnloadedMesh("RenderObject_Mesh::AddAnimatedTextureValue", mhD3DMesh);
        return false;
    }
    int index = -1;
    for (int i = 0; i < mesh->mDiffuseTextureNames.GetSize(); ++i) {
        // The first match wins, so a name that occurs twice in the list animates its first entry.
        if (Symbol(mesh->mDiffuseTextureNames[i]) == value->mName) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    // The texture instances are built here, so the pointer into them is taken afterwards. One
    // fetched earlier could refer to an array that has since been rebuilt.
    PrepareToDraw();
    TextureInstance* texture = GetTextureInstance(index);
    if (texture == nullptr)
        return false;
    // Look at the kind before making mixers a value could never feed.
    auto* animation = static_cast<TextureAnimation*>(texture->mpMixers);
    const int kind = value->GetKind();
    if (kind < kTextureKindFirst || kind > kTextureKindVisible)
        return false;
    if (animation == nullptr) {
        animation = new TextureAnimation;
        // The record's operator new is noexcept, so a failed allocation yields null here instead
        // of throwing.
        if (animation == nullptr)
            return false;
        texture->mpMixers = animation;
    }
    animation->ForKind(kind)->AddValue(controller, value, 1.0f);
    return true;
}

// The value's name selects a vertex animation of the mesh, and its kind selects the positions or
// normals mixer of that animation. The two are created separately, so an animation that moves
// positions alone has no normals mixer.
bool RenderObject_Mesh::AddAnimatedVertexValue(PlaybackController* controller, AnimationValueInterfaceBase* value)
{
    if (controller == nullptr || value == nullptr)
        return false;
    D3DMesh* mesh = mhD3DMesh.IsEmpty() ? nullptr : mhD3DMesh.GetObject();
    if (mesh == nullptr) {
        ReportUnloadedMesh("RenderObject_Mesh::AddAnimatedVertexValue", mhD3DMesh);
        return false;
    }
    int index = -1;
    for (int i = 0; i < mesh->mVertexAnimations.GetSize(); ++i) {
        if (mesh->mVertexAnimations[i].mName == value->mName) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    PrepareToDraw();
    // The index was found in the mesh's list, while the instances are this object's own array, so
    // it is checked against that array as well.
    if (index >= mVertexAnimationInstances.GetSize())
        return false;
    VertexAnimationInstance& instance = mVertexAnimationInstances[index];
    AnimationMixerBase* mixer = nullptr;
    switch (value->GetKind()) {
    case kVertexKindPositions:
        if (instance.mpPositionsMixer == nullptr)
            instance.mpPositionsMixer = new PositionsMixer;
        if (instance.mpPositionsMixer != nullptr)
            mixer = &static_cast<PositionsMixer*>(instance.mpPositionsMixer)->mMixer;
        break;
    case kVertexKindNormals:
        if (instance.mpNormalsMixer == nullptr)
            instance.mpNormalsMixer = new NormalsMixer;
        if (instance.mpNormalsMixer != nullptr)
            mixer = &static_cast<NormalsMixer*>(instance.mpNormalsMixer)->mMixer;
        break;
    default:
        return false;
    }
    // Still null when the allocation failed; an unknown kind has already returned.
    if (mixer == nullptr)
        return false;
    mixer->AddValue(controller, value, 1.0f);
    return true;
}

void RenderObject_Mesh::RemoveController(PlaybackController* controller)
{
    // The records themselves stay in place, so a later controller on the same texture reuses them.
    for (TextureInstance& texture : mTextureInstances) {
        if (texture.mpMixers != nullptr)
            static_cast<TextureAnimation*>(texture.mpMixers)->RemoveValue(controller);
    }
}

void RenderObject_Mesh::UpdateAnimatedValues()
{
    // Cleared first, so that a frame in which no animation contributes makes QueueTriangleSet
    // leave the stream overrides null instead of drawing an older pose from the animated buffers.
    mbPositionsAnimated = mbNormalsAnimated = false;
    PrepareToDraw();
    const D3DMesh* mesh = mhD3DMesh.IsEmpty() ? nullptr : mhD3DMesh.GetObject();

    if (mesh != nullptr) {
        // Shared by all ranges of the loop: several animations may write different parts of one
        // buffer under a single lock, which is released after the last of them.
        bool positionsLocked = false, normalsLocked = false;
        const int count = std::min(mVertexAnimationInstances.GetSize(), mesh->mVertexAnimations.GetSize());
        for (int i = 0; i < count; ++i) {
            const D3DMesh::VertexAnimation& range = mesh->mVertexAnimations[i];
            VertexAnimationInstance& instance = mVertexAnimationInstances[i];
            if (WriteMixedSample(static_cast<PositionsMixer*>(instance.mpPositionsMixer), mpAnimatedPositions,
                                 positionsLocked, range.mStartIndex, range.mNumVertices))
                mbPositionsAnimated = true;
            if (WriteMixedSample(static_cast<NormalsMixer*>(instance.mpNormalsMixer), mpAnimatedNormals,
                                 normalsLocked, range.mStartIndex, range.mNumVertices))
                mbNormalsAnimated = true;
        }
        if (positionsLocked)
            mpAnimatedPositions->Unlock();
        if (normalsLocked)
            mpAnimatedNormals->Unlock();
    }

    for (TextureInstance& texture : mTextureInstances) {
        auto* animation = static_cast<TextureAnimation*>(texture.mpMixers);
        if (animation == nullptr)
            continue;
        // Same order as the mixers in TextureAnimation::mFloats.
        float* members[5] = {&texture.mXlateU, &texture.mXlateV, &texture.mScaleU, &texture.mScaleV,
                             &texture.mRotate};
        for (int m = 0; m < 5; ++m) {
            const ComputedValue mixed = animation->mFloats[m].ComputeValue(0.0f, 1.0f);
            const float w = mixed.mContribution;
            const float value = animation->mFloats[m].mCurrentValue;
            // A nearly full weight replaces the field. A partial one moves it from its present
            // value, not from a stored rest value: with w 0.25, a field at 2 and a mixed value of
            // 4, this frame gives 2.5 and the next 2.875. With no weight the field keeps what it
            // had.
            if (w > 0.999999f)
                *members[m] = value;
            else if (w > 0.0f)
                *members[m] += w * (value - *members[m]);
        }

        const ComputedValue name = animation->mTexture.ComputeValue(0.0f, 1.0f);
        // A name cannot be blended, so it takes effect from half weight upwards.
        if (name.mContribution >= 0.5f) {
            const String& wanted = animation->mTexture.mCurrentValue;
            const String& current = texture.mhTexture.IsEmpty() ? String() : texture.mhTexture.GetObjectName();
            // Skips the handle lookup while the wanted texture is already the one shown.
            if (!wanted.Empty() && !wanted.EqualsNoCase(std::string_view(current.c_str(), current.Length()))) {
                Handle<ZarnTexture> replacement(wanted);
                // A name that does not load leaves the present texture in place.
                if (replacement.GetObject() != nullptr)
                    texture.mhTexture = replacement;
            }
        }

        const ComputedValue visible = animation->mVisible.ComputeValue(0.0f, 1.0f);
        const bool shown = !texture.bHide;
        // Below half weight the present state is kept, so a texture hidden by other means stays
        // hidden.
        const bool wanted = visible.mContribution >= 0.5f ? animation->mVisible.mCurrentValue : shown;
        if (wanted != shown)
            texture.bHide = !wanted;
    }
}

bool RenderObject_Mesh::AgentHasMesh(Agent& agent)
{
    return GetFromAgent(&agent) != nullptr;
}

void RenderObject_Mesh::AddAgentAnimatedValue(Agent& agent, PlaybackController* controller,
                                              AnimationValueInterfaceBase* value)
{
    RenderObject_Mesh* mesh = GetFromAgent(&agent);
    if (mesh == nullptr || value == nullptr)
        return;
    const int kind = value->GetKind();
    // The results of the two calls are dropped: a value that finds no texture or animation of its
    // name has no effect.
    if (AnimationValueInterfaceBase::IsTextureKind(kind))
        mesh->AddAnimatedTextureValue(controller, value);
    else if (AnimationValueInterfaceBase::IsVertexKind(kind))
        mesh->AddAnimatedVertexValue(controller, value);
}

void RenderObject_Mesh::UpdateAgentAnimatedValues(Agent& agent)
{
    if (RenderObject_Mesh* mesh = GetFromAgent(&agent))
        mesh->UpdateAnimatedValues();
}

void RenderObject_Mesh::RemoveAgentController(Agent& agent, PlaybackController* controller)
{
    if (RenderObject_Mesh* mesh = GetFromAgent(&agent))
        mesh->RemoveController(controller);
}

void RenderObject_Mesh::RebindAgentMesh(Agent& agent)
{
    RenderObject_Mesh* mesh = GetFromAgent(&agent);
    if (mesh == nullptr)
        return;
    // A copy of the handle, needed because the next line replaces the object's own.
    const Handle<D3DMesh> bound = mesh->GetMeshHandle();
    // Setting the same mesh again would keep the derived data, so the empty handle goes in first
    // to make the second call a real change.
    mesh->SetMesh(Handle<D3DMesh>());
    mesh->SetMesh(bound);
}
