// The mesh render object over its agent and its mesh: the agent's keys bound to it, a new mesh
// taken, the per-agent data built over the mesh, texture overrides, lighting groups, what the
// object draws in which pass, and its per-vertex alpha.
#include "render/objects/RenderObject_Mesh.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Method1.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "render/device/RenderDevice.h"
#include "render/buffers/ZarnVertexBuffer.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

using StringMap = RenderObject_Mesh::StringMap;

template <class T>
using ByValue = void (RenderObject_Mesh::*)(T);
template <class T>
using ByAddress = void (RenderObject_Mesh::*)(const T&);

// T is named explicitly at the call, so the parameter type of the setter alone decides between
// this overload and the one below: setters taking a value land here, those taking a const
// reference land there.
template <class T>
FunctionBase* Callback(RenderObject_Mesh* object, ByValue<T> method)
{
    return new Method1<RenderObject_Mesh, T>(object, method);
}

template <class T>
FunctionBase* Callback(RenderObject_Mesh* object, ByAddress<T> method)
{
    return new Method1<RenderObject_Mesh, T>(object, method);
}

// A texture the cache has not tried yet is loaded now; a failure is told once per attempt.
void LoadMeshTexture(const D3DMesh& mesh, const Handle<ZarnTexture>& texture, const char* word)
{
    // Entries that have failed before or already hold an object leave early, which keeps a broken
    // texture from being loaded and reported again at each prepare.
    HandleObjectInfo* entry = texture.GetHandleObjectInfo();
    if (entry == nullptr || entry->HasFlag(HandleObjectInfo::eLoadFailed) || entry->GetObject() != nullptr ||
        !entry->HasFlag(HandleObjectInfo::eNeedsLoad | HandleObjectInfo::eUnloadedByCache))
        return;
    // Called for its side effect: asking for the object triggers the load, and the failed flag
    // read afterwards tells how it went.
    texture.GetHandleObjectPointer();
    if (entry->HasFlag(HandleObjectInfo::eLoadFailed))
        ConsoleLine(0, "Render") << "Mesh: \"" << mesh.mName << "\" failed to load " << word << " \""
                                 << entry->GetName() << "\".";
}

bool SameNameNoCase(const String& name, const String& other)
{
    return name.EqualsNoCase(std::string_view(other.c_str(), other.Length()));
}

} // namespace

// Setting an empty handle drops the per-mesh data, but SetMesh returns early if the handle was
// empty already, so the buffers are deleted here once more. SetMesh leaves null pointers behind,
// which makes the second delete harmless. The callbacks must go too, as they hold a pointer to
// this object.
RenderObject_Mesh::~RenderObject_Mesh()
{
    SetMesh(Handle<D3DMesh>());
    if (PropertySet* props = GetAgentProps())
        props->RemoveAllCallbacks(this);
    DeleteAlphaBuffers();
    delete mpAnimatedPositions;
    delete mpAnimatedNormals;
    mpAnimatedPositions = nullptr;
    mpAnimatedNormals = nullptr;
}

PropertySet* RenderObject_Mesh::GetAgentProps() const
{
    return mpAgent != nullptr ? mpAgent->GetRuntimeProps() : nullptr;
}

void RenderObject_Mesh::Prepare()
{
    if (mbDraw)
        PrepareToDraw();
}

// Binds the agent's property keys to the setters of this object. The old callbacks are removed
// before the base class takes the new agent, because GetAgentProps reaches the property set
// through the agent held at that moment; afterwards the old set could no longer be found.
void RenderObject_Mesh::SetAgent(Agent* agent)
{
    if (PropertySet* old = GetAgentProps())
        old->RemoveAllCallbacks(this);
    RenderObjectInterface::SetAgent(agent);
    PropertySet* props = GetAgentProps();
    if (props == nullptr)
        return;
    using R = RenderObject_Mesh;
    const struct {
        const char* mpKey;
        FunctionBase* mpCallback;
    } keys[] = {
        {"D3D Mesh", Callback<Handle<D3DMesh>>(this, &R::SetMeshKey)},
        {"Camera Facing", Callback<bool>(this, &R::SetCameraFacing)},
        {"Camera Facing Type", Callback<CameraFacingTypes>(this, &R::SetCameraFacingType)},
        {"Render Global Scale", Callback<float>(this, &R::SetGlobalScale)},
        {"Render Axis Scale", Callback<Vector3>(this, &R::SetAxisScale)},
        {"Render Layer", Callback<int32_t>(this, &R::SetLayerKey)},
        {"Render Depth Test", Callback<bool>(this, &R::SetDepthTest)},
        {"Render Depth Write", Callback<bool>(this, &R::SetDepthWrite)},
        {"Render Vertex Shader", Callback<String>(this, &R::SetVertexShaderKey)},
        {"Render Pixel Shader", Callback<String>(this, &R::SetPixelShaderKey)},
        {"Render Texture Overrides", Callback<StringMap>(this, &R::ApplyTextureOverrides)},
        {"Render LightMap Overrides", Callback<StringMap>(this, &R::ApplyLightMapOverrides)},
        {"Render Lighting Groups", Callback<StringMap>(this, &R::ApplyLightingGroups)},
        {"Render Constant Alpha", Callback<float>(this, &R::SetConstantAlpha)},
        {"Render Color Write", Callback<bool>(this, &R::SetColorWrite)},
        {"Render Force As Alpha", Callback<bool>(this, &R::SetForceAsAlpha)},
        {"Render Depth Test Function", Callback<ZTestFunction>(this, &R::SetDepthFunction)},
        {"Render Share Skeleton With Agent", Callback<String>(this, &R::SetSharedSkeleton)},
        {"Render Cull", Callback<bool>(this, &R::SetCulling)},
    };
    for (const auto& key : keys)
        props->AddKeyCallback(Symbol(key.mpKey), key.mpCallback);
    // Runs the callbacks just added, so that values already in the property set take effect
    // without waiting for a change. The overrides and lighting groups do nothing until the mesh is
    // prepared; PrepareToDraw makes this same call again for them.
    props->CallCallbacksOfOwner(this);
}

// Gives a mesh object only to agents whose properties descend from the module's set and that have
// a node to hold it.
void RenderObject_Mesh::SetupAgent(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    PropertySet* props = agent.GetRuntimeProps();
    if (props == nullptr || !agent.mpNode || !props->HasParent(moduleProps, true))
        return;
    auto* object = new RenderObject_Mesh(agent.mpScene.Get(), &agent);
    if (object == nullptr) {
        ConsoleLine(0, "Render") << "No memory for the mesh render object of \"" << agent.mName << "\"";
        return;
    }
    // The constructor already receives the agent, but it is this call that binds the property
    // keys.
    object->SetAgent(&agent);
    agent.mpNode->AddObject<RenderObject_Mesh>(object, Symbol());
}

// Looks under the same empty Symbol that SetupAgent registers the object with; the two have to
// change together.
RenderObject_Mesh* RenderObject_Mesh::GetFromAgent(Agent* agent)
{
    return agent != nullptr && agent->mpNode ? agent->mpNode->GetObject<RenderObject_Mesh>(Symbol(), false)
                                             : nullptr;
}

Vector3 RenderObject_Mesh::GetScale() const
{
    return Vector3(mAxisScale.x * mObjectScale, mAxisScale.y * mObjectScale, mAxisScale.z * mObjectScale);
}

void RenderObject_Mesh::SetVertexShaderKey(const String& name)
{
    // An empty name leaves the mesh's shader as it is. Any other name is written to the mesh
    // itself, and so reaches each object that draws the same mesh.
    if (name.Empty())
        return;
    if (D3DMesh* mesh = mhD3DMesh.GetObject())
        mesh->SetVertexShader(name);
}

void RenderObject_Mesh::SetSharedSkeleton(const String& name)
{
    mSharedSkeletonAgentName = name;
    mbShareSkeleton = !name.Empty();
}

// Swaps the mesh and throws away all that was built from the old one. The new per-texture and
// animation data is not built here but in PrepareToDraw, which the cleared prepared flag makes run
// in full.
void RenderObject_Mesh::SetMesh(const Handle<D3DMesh>& handle)
{
    // Setting the same mesh again is a no-op, so texture instances, alpha buffers and the prepared
    // state survive a repeated key callback.
    if (handle.GetHandleObjectInfo() == mhD3DMesh.GetHandleObjectInfo())
        return;
    mbPreparedToDraw = false;
    mTextureInstances.ClearElements();
    mLightMapTextureInstances.ClearElements();
    mhD3DMesh = handle;
    DeleteAlphaBuffers();
    mpD3DMesh = nullptr;
    mTriangleSetInstances.ClearElements();
    // What was derived from the old mesh's vertices would be drawn over the new one's.
    mVertexAnimationInstances.ClearElements();
    delete mpAnimatedPositions;
    delete mpAnimatedNormals;
    mpAnimatedPositions = nullptr;
    mpAnimatedNormals = nullptr;
    mbPositionsAnimated = mbNormalsAnimated = false;
    if (const D3DMesh* mesh = mhD3DMesh.GetObject()) {
        // One instance is added per triangle set, in the same order, so an index is good for both
        // arrays.
        for (int i = 0; i < mesh->mTriangleSets.GetSize(); ++i)
            mTriangleSetInstances.AddDefaultElement();
    } else if (!mhD3DMesh.IsEmpty() && mhD3DMesh.HasFailed()) {
        ReportMissingMesh();
    }
}

void RenderObject_Mesh::ReportMissingMesh() const
{
    // The loader names the file only; the author looks for the agent and the set that named it.
    ConsoleLine line(0, "Render");
    line << "The mesh \"" << mhD3DMesh.GetObjectName() << "\" does not load";
    if (mpAgent != nullptr) {
        line << ": agent \"" << mpAgent->mName << "\"";
        Set<Handle<PropertySet>> classes;
        mpAgent->GetClassProps(classes);
        // The separator changes after the first name, so two sets read: , class set "a" and "b".
        const char* separator = ", class set ";
        for (const Handle<PropertySet>& set : classes) {
            line << separator << "\"" << set.GetObjectName() << "\"";
            separator = " and ";
        }
    }
    line << "; the agent is not drawn.";
}

// PrepareToDraw stores the mesh's render ID. A different ID on the mesh means the data here was
// built for an earlier state of it, so the flag is dropped and the next prepare runs in full. When
// the mesh is not in memory the flag stays as it was.
bool RenderObject_Mesh::IsPreparedToDraw()
{
    if (mbPreparedToDraw) {
        const D3DMesh* mesh = mhD3DMesh.GetObject();
        if (mesh != nullptr && mesh->mRenderID != mRenderMeshID)
            mbPreparedToDraw = false;
    }
    return mbPreparedToDraw;
}

RenderObject_Mesh::TextureInstance* RenderObject_Mesh::GetTextureInstance(int index)
{
    return index >= 0 && index < mTextureInstances.GetSize() ? &mTextureInstances[index] : nullptr;
}

// Builds the per-agent data over the mesh: textures loaded, texture and animation instances,
// private copies of the animated streams. The full work runs once per mesh and render ID; later
// calls stop at the IsPreparedToDraw test.
void RenderObject_Mesh::PrepareToDraw()
{
    if (mhD3DMesh.IsEmpty())
        return;
    D3DMesh* mesh = mhD3DMesh.GetObject();
    if (mesh == nullptr)
        return;
    // The lock holds the mesh for the length of this function. The raw pointer is refreshed even
    // when nothing else has to be done, since the mesh may have been unloaded and loaded again
    // since the last call.
    HandleLock<D3DMesh> lock(mhD3DMesh);
    mpD3DMesh = mesh;
    if (IsPreparedToDraw())
        return;

    for (const D3DMesh::TriangleSet& set : mesh->mTriangleSets) {
        LoadMeshTexture(*mesh, set.mhDiffuseMap, "diffuse map");
        LoadMeshTexture(*mesh, set.mhDetailMap, "detail map");
        LoadMeshTexture(*mesh, set.mhLightMap, "light map");
        LoadMeshTexture(*mesh, set.mhEnvMap, "env map");
        LoadMeshTexture(*mesh, set.mhBumpMap, "bump map");
    }

    // Fills only an empty array; SetMesh is what empties it. A texture without a name still gets
    // an instance with an empty handle, so that instance i keeps matching name i, which
    // ApplyOverrides and the lighting groups rely on.
    const auto fill = [](DCArray<TextureInstance>& instances, const DCArray<String>& names) {
        if (instances.GetSize() != 0)
            return;
        for (int i = 0; i < names.GetSize(); ++i) {
            TextureInstance* instance = instances.AddDefaultElement();
            if (instance == nullptr)
                return;
            instance->mTextureIndex = i;
            if (!names[i].Empty())
                instance->mhTexture = Handle<ZarnTexture>(names[i]);
        }
    };
    fill(mTextureInstances, mesh->mDiffuseTextureNames);

    // Instances are rebuilt only when their count no longer fits the mesh, so a repeated prepare
    // keeps the existing ones.
    if (mVertexAnimationInstances.GetSize() != mesh->mVertexAnimations.GetSize()) {
        mVertexAnimationInstances.ClearElements();
        for (int i = 0; i < mesh->mVertexAnimations.GetSize(); ++i)
            mVertexAnimationInstances.AddDefaultElement();
    }

    if (mesh->mAnimatedVertexCount > 0) {
        // Gives this object its own copy of a stream's animated vertices, so animating one agent
        // need not write to the shared mesh. A copy that exists is kept, and a mesh without the
        // stream gets none.
        const auto makeAnimated = [&](ZarnVertexBuffer*& target, int32_t slot) {
            ZarnVertexBuffer* source = mesh->GetVertexBuffer(slot);
            if (target != nullptr || source == nullptr)
                return;
            // The count comes from the file: more vertices than the stream holds copy nothing.
            if (mesh->mAnimatedVertexCount > source->mNumVerts) {
                ConsoleLine(0, "Render") << "Mesh: \"" << mesh->mName << "\" animates " << mesh->mAnimatedVertexCount
                                         << " vertices of a stream of " << source->mNumVerts;
                return;
            }
            auto* buffer = new ZarnVertexBuffer;
            if (!buffer->Create(mesh->mAnimatedVertexCount, source->mVertSize, source->mType, 1) ||
                !buffer->CopyFrom(*source, mesh->mAnimatedVertexCount)) {
                delete buffer;
                return;
            }
            // Assigned only after both the creation and the copy succeeded: the member is either
            // null or a filled buffer, owned by this object.
            target = buffer;
        };
        makeAnimated(mpAnimatedPositions, D3DMesh::kStreamPositions);
        makeAnimated(mpAnimatedNormals, D3DMesh::kStreamNormals);
    }

    fill(mLightMapTextureInstances, mesh->mLightMapTextureNames);
    // The ID and the flag must be set before the callbacks run. The override and lighting group
    // callbacks test IsPreparedToDraw and would return without doing anything if it still said no.
    mRenderMeshID = mesh->mRenderID;
    mbPreparedToDraw = true;

    if (PropertySet* props = GetAgentProps())
        props->CallCallbacksOfOwner(this);
}

// Maps texture names to replacements. An empty replacement hides the slot, one that does not load
// leaves the slot's texture in place, and a name that matches no slot is skipped. Only the first
// matching slot is changed.
void RenderObject_Mesh::ApplyOverrides(const StringMap& overrides, DCArray<TextureInstance>& instances,
                                       const DCArray<String>& names)
{
    // Each slot first goes back to the mesh's own texture and is shown again, so an entry taken
    // out of the map since the last call loses its effect. The sizes must agree because names is
    // indexed by slot.
    if (instances.GetSize() == names.GetSize()) {
        for (int i = 0; i < instances.GetSize(); ++i) {
            instances[i].mhTexture = names[i].Empty() ? Handle<ZarnTexture>() : Handle<ZarnTexture>(names[i]);
            instances[i].bHide = false;
        }
    }
    for (const auto& [from, to] : overrides) {
        TextureInstance* match = nullptr;
        for (TextureInstance& instance : instances) {
            if (!instance.mhTexture.IsEmpty() && SameNameNoCase(instance.mhTexture.GetObjectName(), from)) {
                match = &instance;
                break;
            }
        }
        if (match == nullptr)
            continue;
        if (to.Empty()) {
            match->bHide = true;
            continue;
        }
        Handle<ZarnTexture> replacement(to);
        if (replacement.GetObject() != nullptr)
            match->mhTexture = replacement;
    }
}

// These read the mesh through the handle: outside a prepare the cache may have unloaded it.
void RenderObject_Mesh::ApplyTextureOverrides(const StringMap& overrides)
{
    const D3DMesh* mesh = mhD3DMesh.GetObject();
    // A call that comes before the prepare is dropped without loss, as PrepareToDraw runs the
    // callbacks again at its end.
    if (!IsPreparedToDraw() || mesh == nullptr)
        return;
    ApplyOverrides(overrides, mTextureInstances, mesh->mDiffuseTextureNames);
}

void RenderObject_Mesh::ApplyLightMapOverrides(const StringMap& overrides)
{
    const D3DMesh* mesh = mhD3DMesh.GetObject();
    if (!IsPreparedToDraw() || mesh == nullptr)
        return;
    ApplyOverrides(overrides, mLightMapTextureInstances, mesh->mLightMapTextureNames);
}

// Each slot falls back to "default" before the lookup, so groups removed from the map do not
// linger. The lookup uses the mesh's own texture name, not the one in the instance, so a texture
// override does not move a slot to another group.
void RenderObject_Mesh::ApplyLightingGroups(const StringMap& groups)
{
    const D3DMesh* mesh = mhD3DMesh.GetObject();
    if (!IsPreparedToDraw() || mesh == nullptr)
        return;
    const DCArray<String>& names = mesh->mDiffuseTextureNames;
    for (int i = 0; i < mTextureInstances.GetSize(); ++i) {
        TextureInstance& instance = mTextureInstances[i];
        instance.mLightingGroup = String("default");
        if (i >= names.GetSize())
            continue;
        const auto found = groups.find(names[i]);
        if (found != groups.end())
            instance.mLightingGroup = found->second;
    }
}

// The reverse of ApplyLightingGroups, keyed by the mesh's texture names. If two slots share a
// name, the later one's group is kept.
void RenderObject_Mesh::GetLightingGroups(StringMap& groups) const
{
    const D3DMesh* mesh = mhD3DMesh.GetObject();
    if (mesh == nullptr)
        return;
    for (int i = 0; i < mTextureInstances.GetSize() && i < mesh->mDiffuseTextureNames.GetSize(); ++i)
        groups[mesh->mDiffuseTextureNames[i]] = mTextureInstances[i].mLightingGroup;
}

// Bit 1 stands for triangle sets drawn without alpha blending, bit 2 for those with it. One set of
// each kind gives 3; with an alpha buffer or forced alpha, all sets go to bit 2 and the result is
// 2. A mesh that is not loaded or has no sets gives 0.
uint32_t RenderObject_Mesh::GetDrawMask()
{
    const D3DMesh* mesh = mhD3DMesh.GetObject();
    if (mesh == nullptr)
        return 0;
    const bool allAlpha = mbForceAsAlpha || GetCurrentAlphaBuffer() != nullptr;
    uint32_t mask = 0;
    for (const D3DMesh::TriangleSet& set : mesh->mTriangleSets)
        mask |= allAlpha || set.mAlphaMode == RenderDevice::kBlendAlpha ? 2u : 1u;
    return mask;
}

void RenderObject_Mesh::DeleteAlphaBuffers()
{
    // The loop variable is a reference to the pointer, so the null lands in the array and a second
    // call finds nothing to delete.
    for (ZarnVertexBuffer*& buffer : mpAlphaBuffers) {
        delete buffer;
        buffer = nullptr;
    }
}

// Makes the pair of per-vertex alpha streams, one float per vertex, that lets this object fade
// apart from others showing the same mesh. Both start at 1, so the object looks fully opaque until
// a value is written.
void RenderObject_Mesh::CreateAlphaBuffers()
{
    D3DMesh* mesh = mhD3DMesh.GetObject();
    if (mesh == nullptr)
        return;
    const int32_t count = mesh->GetVertexCount();
    const float one = 1.0f;
    for (ZarnVertexBuffer*& buffer : mpAlphaBuffers) {
        delete buffer;
        buffer = new ZarnVertexBuffer;
        if (!buffer->Create(count, 4, 6, 0) || !buffer->Lock(0))
            continue;
        for (int32_t i = 0; i < count; ++i)
            buffer->SetVertex(i, &one);
        buffer->Unlock();
    }
    mCurrentAlphaBuffer = 0;
    // The shared mesh changes: every agent showing it blends from now on.
    for (D3DMesh::TriangleSet& set : mesh->mTriangleSets) {
        // Each mode becomes its alpha blended counterpart, keeping its alpha test or additive
        // part. Modes that already blend by alpha stay, so a second agent creating buffers over
        // the same mesh changes nothing further.
        switch (set.mAlphaMode) {
        case RenderDevice::kBlendAlpha:
        case RenderDevice::kBlendAlphaAlphaTest:
        case RenderDevice::kBlendAlphaAdd:
        case RenderDevice::kBlendAlphaSubtract:
            break;
        case RenderDevice::kBlendAlphaTest:
            set.mAlphaMode = RenderDevice::kBlendAlphaAlphaTest;
            break;
        case RenderDevice::kBlendAdd:
            set.mAlphaMode = RenderDevice::kBlendAlphaAdd;
            break;
        default:
            set.mAlphaMode = RenderDevice::kBlendAlpha;
            break;
        }
    }
}

// Writes one alpha to each vertex. NaN, infinite and negative values are refused, and an unchanged
// value costs nothing; values above 1 pass through.
void RenderObject_Mesh::SetConstantAlpha(float alpha)
{
    if (!std::isfinite(alpha) || alpha < 0.0f || alpha == mConstantAlpha)
        return;
    // Returning before mConstantAlpha is stored matters: otherwise the same value, sent again once
    // the mesh is there, would be taken for unchanged.
    if (mhD3DMesh.GetObject() == nullptr)
        return;
    if (GetCurrentAlphaBuffer() == nullptr)
        CreateAlphaBuffers();
    // Switches to the other buffer, 0 to 1 or 1 to 0, and fills that one, leaving the one used
    // until now untouched. The mask keeps the index within the pair.
    mCurrentAlphaBuffer = 1 - (mCurrentAlphaBuffer & 1);
    ZarnVertexBuffer* buffer = mpAlphaBuffers[mCurrentAlphaBuffer];
    if (buffer != nullptr && buffer->Lock(0)) {
        for (int32_t i = 0; i < buffer->mNumVerts; ++i)
            buffer->SetVertex(i, &alpha);
        buffer->Unlock();
    }
    mConstantAlpha = alpha;
}

// Averages the object's own alpha stream if it has one, else asks the mesh. Without a mesh,
// without vertices or when the lock fails, the answer is 1, fully opaque.
float RenderObject_Mesh::GetAverageAlpha()
{
    D3DMesh* mesh = mhD3DMesh.GetObject();
    if (mesh == nullptr)
        return 1.0f;
    ZarnVertexBuffer* buffer = GetCurrentAlphaBuffer();
    if (buffer == nullptr)
        return mesh->GetAverageVertexAlpha();
    const int32_t count = mesh->GetVertexCount();
    if (count <= 0 || !buffer->Lock(0))
        return 1.0f;
    float sum = 0.0f;
    // The smaller count keeps the read inside the buffer. The values are reached by the vertex
    // stride and copied out as raw bytes; four vertices of 1, 1, 0 and 0 average to 0.5.
    for (int32_t i = 0; i < std::min(count, buffer->mNumVerts); ++i) {
        float value = 0.0f;
        std::memcpy(&value, buffer->mpLockedData + size_t(i) * size_t(buffer->mVertSize), 4);
        sum += value;
    }
    buffer->Unlock();
    return sum / float(count);
}

// Changes the alpha of vertices around a point. With an alpha buffer only this object is affected;
// without one the paint goes into the mesh, and so shows on each object that draws it.
void RenderObject_Mesh::AdjustAlphaAroundPoint(const Vector3& centre, float radius, float amount)
{
    D3DMesh* mesh = mhD3DMesh.GetObject();
    if (mesh == nullptr)
        return;
    ZarnVertexBuffer* buffer = GetCurrentAlphaBuffer();
    if (buffer == nullptr) {
        mesh->PaintVertexAlpha(centre, radius, amount);
        return;
    }
    ZarnVertexBuffer* positions = mesh->GetVertexBuffer(D3DMesh::kStreamPositions);
    if (positions == nullptr || !positions->Lock(0))
        return;
    // The positions are locked first and unlocked last, on both outcomes of this test, so a failed
    // lock on the alpha buffer does not leave the shared stream locked.
    if (buffer->Lock(0)) {
        D3DMesh::PaintAlpha(*positions, *buffer, centre, radius, amount);
        buffer->Unlock();
    }
    positions->Unlock();
}
