#pragma once
// The agent module that draws a mesh, and the binding of one of the mesh's textures to it. How
// it prepares and draws is the renderer's; here are its records and their description. It lives
// on its agent's node under the empty name and is made only by the mesh module's set-up, never
// through its description.

#include "foundation/DCArray.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "meta/MetaType.h"
#include "foundation/Map.h"
#include "render/effects/ZarnEffectParameterSet.h"
#include "render/mesh/D3DMesh.h"
#include "render/mesh/RenderObjectSettings.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleBase.h"
#include "scene/RenderObjectInterface.h"

#include <cstddef>
#include <cstdint>

class AnimationValueInterfaceBase;
class PlaybackController;
struct MovieFrameBuffers;
class SkeletonInstance;
class PropertySet;
class ZarnVertexBuffer;
struct ZarnEffectRenderContext;
class Camera;
class Node;
struct ImmediateCall;

// The mixers that animate one texture instance, made on demand by the renderer. Its texture
// instance owns it and deletes it through this base.
class TextureMixerRecord {
public:
    TextureMixerRecord() = default;
    TextureMixerRecord(const TextureMixerRecord&) = delete;
    TextureMixerRecord& operator=(const TextureMixerRecord&) = delete;
    virtual ~TextureMixerRecord() = default;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);
};

// The mixers of one vertex animation (positions or normals), made on demand by the renderer. Its
// vertex-animation instance owns it and deletes it through this base.
class VertexMixerRecord {
public:
    VertexMixerRecord() = default;
    VertexMixerRecord(const VertexMixerRecord&) = delete;
    VertexMixerRecord& operator=(const VertexMixerRecord&) = delete;
    virtual ~VertexMixerRecord() = default;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);
};

class RenderObject_Mesh : public RenderObjectInterface {
public:
    using StringMap = Map<String, String>;

    // The effect parameters one triangle set was last queued with. They are rebuilt every time
    // the set is queued, so a copy (an array growing) starts without binders.
    struct TriangleSetInstance {
        TriangleSetInstance() = default;
        TriangleSetInstance(const TriangleSetInstance&) {}
        TriangleSetInstance& operator=(const TriangleSetInstance&) { return *this; }

        ZarnEffectParameterSet mParameters;
    };

    // The two mixers of one vertex animation; null until an animated value arrives. A copy
    // starts without (each record has one owner); a move carries them along.
    struct VertexAnimationInstance {
        VertexAnimationInstance() = default;
        VertexAnimationInstance(const VertexAnimationInstance&) {}
        VertexAnimationInstance& operator=(const VertexAnimationInstance& other);
        VertexAnimationInstance(VertexAnimationInstance&& other) noexcept;
        VertexAnimationInstance& operator=(VertexAnimationInstance&& other) noexcept;
        ~VertexAnimationInstance();
        void Reset();

        VertexMixerRecord* mpPositionsMixer = nullptr;
        VertexMixerRecord* mpNormalsMixer = nullptr;
    };

    // One texture of a triangle set as this render object draws it.
    struct TextureInstance {
        TextureInstance() = default;
        // A copy never shares the source's mixers (each record has one owner): it starts without.
        TextureInstance(const TextureInstance& other);
        TextureInstance& operator=(const TextureInstance& other);
        // Moving (an array growing or closing a gap) carries the mixers along.
        TextureInstance(TextureInstance&& other) noexcept;
        TextureInstance& operator=(TextureInstance&& other) noexcept;
        ~TextureInstance();

        Handle<ZarnTexture> mhTexture;  // never stored
        int32_t mTextureIndex = 0;      // never stored
        String mLightingGroup{"default"};
        bool bHide = false;
        bool bDebugLighting = false;
        Vector3 mShaderScale{1.0f, 1.0f, 1.0f};
        float mXlateU = 0.0f;
        float mXlateV = 0.0f;
        float mScaleU = 1.0f;
        float mScaleV = 1.0f;
        float mRotate = 0.0f;
        TextureMixerRecord* mpMixers = nullptr;
        // The frames of the movie a player shows on this texture (never stored; a copy starts
        // without).
        MovieFrameBuffers* mpMovieFrames = nullptr;
    };

    RenderObject_Mesh(Scene* scene, Agent* agent);
    ~RenderObject_Mesh() override;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    void Prepare() override;
    // Draws at once, or queues render items for, the triangle sets that belong to the pass.
    void Render(int32_t pass) override;
    // The effect path of one triangle set: true when an item was queued.
    bool QueueTriangleSet(int32_t pass, ZarnEffectRenderContext& context, D3DMesh::TriangleSet& set,
                          TriangleSetInstance& instance);
    // A set drawn in the alpha pass on the immediate path.
    bool IsAlphaSet(const D3DMesh::TriangleSet& set) const;
    // Follows the agent's render keys: one callback per key, each called once now.
    void SetAgent(Agent* agent) override;

    // Gives an agent whose set descends from the module set its mesh render object.
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& moduleProps);
    // The agent's mesh render object; null when it has none.
    static RenderObject_Mesh* GetFromAgent(Agent* agent);
    // The selection-dimming rectangle of the object's agent (false without one): see
    // UpdateSelectionExtents.
    bool DrawSelectionExtents() override;

    Handle<D3DMesh> GetMeshHandle() const { return mhD3DMesh; }
    Vector3 GetScale() const;
    // Writes "module_renderable.prop" with the nineteen keys the object follows, at their defaults.
    static bool WriteModuleProperties();
    static void FillModuleDefaults(PropertySet& set);

    // A new mesh drops everything derived from the old one; the same mesh keeps it all.
    void SetMesh(const Handle<D3DMesh>& handle);
    // Builds the per-agent data over the mesh (textures, light maps, vertex animations,
    // animated-vertex buffers) and applies the keys to it.
    void PrepareToDraw();
    // The per-agent data matches the mesh as it is now.
    bool IsPreparedToDraw();
    RenderObject_Mesh::TextureInstance* GetTextureInstance(int index);

    // From a texture name to the texture drawn instead (an empty one hides it).
    void ApplyTextureOverrides(const StringMap& overrides);
    void ApplyLightMapOverrides(const StringMap& overrides);
    // From a texture name to the light group that lights it.
    void ApplyLightingGroups(const StringMap& groups);
    void GetLightingGroups(StringMap& groups) const;
    // Bit 1: some set draws in the alpha pass; bit 0: some other set exists.
    uint32_t GetDrawMask();

    // Per-vertex alpha in two buffers, so the one the device may still read is never rewritten.
    void CreateAlphaBuffers();
    void SetConstantAlpha(float alpha);
    // The mean alpha of the current buffer, else of the mesh's own stream; 1.0 without a mesh.
    float GetAverageAlpha();
    // Paints the current buffer in place, else the mesh's own stream; nothing without a mesh.
    void AdjustAlphaAroundPoint(const Vector3& centre, float radius, float amount);
    ZarnVertexBuffer* GetCurrentAlphaBuffer() const { return mpAlphaBuffers[mCurrentAlphaBuffer & 1]; }

    // Texture (kinds 17-23) and vertex (kinds 65, 66) animation of the mesh: values join the mixers
    // of the texture instance or vertex animation they name; UpdateAnimatedValues writes the mixed
    // results once a frame. RemoveController leaves the vertex mixers alone.
    bool AddAnimatedTextureValue(PlaybackController* controller, AnimationValueInterfaceBase* value);
    bool AddAnimatedVertexValue(PlaybackController* controller, AnimationValueInterfaceBase* value);
    void RemoveController(PlaybackController* controller);
    void UpdateAnimatedValues();
    // The same for the agent's mesh, as its animation manager asks: whether the agent has one,
    // one value of its animations (texture or vertex kinds; others go nowhere), the frame's
    // writing, a controller's values let go, and the mesh bound afresh, so that what the object
    // derived from the mesh and skeleton is made again. An agent without a mesh does nothing.
    static bool AgentHasMesh(Agent& agent);
    static void AddAgentAnimatedValue(Agent& agent, PlaybackController* controller, AnimationValueInterfaceBase* value);
    static void UpdateAgentAnimatedValues(Agent& agent);
    static void RemoveAgentController(Agent& agent, PlaybackController* controller);
    static void RebindAgentMesh(Agent& agent);

    DCArray<TriangleSetInstance> mTriangleSetInstances;
    ZarnEffectParameterSet mObjectParameters;
    bool mbDraw = true;
    bool mbCameraFacing = false;
    CameraFacingTypes mCamFacingType;
    bool mbZTest = true;
    bool mbZWrite = true;
    ZTestFunction mZFunc;
    bool mbColorWrite = true;
    bool mbCulling = true;
    bool mbForceAsAlpha = false;
    bool mbShowNormals = false;
    bool mbShowTangents = false;
    bool mbShowBounds = false;
    float mObjectScale = 1.0f;
    Vector3 mAxisScale{1.0f, 1.0f, 1.0f};
    Handle<D3DMesh> mhD3DMesh;
    // Set by PrepareToDraw; only a call that holds a lock on the mesh may read it.
    D3DMesh* mpD3DMesh = nullptr;
    String mSharedSkeletonAgentName;
    bool mbShareSkeleton = false;
    int32_t mRenderMeshID = -1;
    DCArray<TextureInstance> mTextureInstances;
    bool mbPreparedToDraw = false;
    DCArray<TextureInstance> mLightMapTextureInstances;
    DCArray<VertexAnimationInstance> mVertexAnimationInstances;
    ZarnVertexBuffer* mpAlphaBuffers[2] = {};
    int32_t mCurrentAlphaBuffer = 0;
    ZarnVertexBuffer* mpAnimatedPositions = nullptr;
    ZarnVertexBuffer* mpAnimatedNormals = nullptr;
    float mConstantAlpha = -1.0f;
    bool mbPositionsAnimated = false;
    bool mbNormalsAnimated = false;

private:
    // The key callbacks.
    void SetMeshKey(const Handle<D3DMesh>& handle) { SetMesh(handle); }
    // One line naming the mesh that does not load, its agent and the agent's class sets.
    void ReportMissingMesh() const;
    void SetCameraFacing(bool on) { mbCameraFacing = on; }
    void SetCameraFacingType(const CameraFacingTypes& type) { mCamFacingType = type; }
    void SetGlobalScale(float scale) { mObjectScale = scale; }
    void SetAxisScale(const Vector3& scale) { mAxisScale = scale; }
    void SetLayerKey(int32_t layer) { SetRenderLayer(layer); }
    void SetDepthTest(bool on) { mbZTest = on; }
    void SetDepthWrite(bool on) { mbZWrite = on; }
    void SetVertexShaderKey(const String& name);
    void SetPixelShaderKey(const String&) {}
    void SetColorWrite(bool on) { mbColorWrite = on; }
    void SetForceAsAlpha(bool on) { mbForceAsAlpha = on; }
    void SetDepthFunction(const ZTestFunction& function) { mZFunc = function; }
    void SetSharedSkeleton(const String& name);
    void SetCulling(bool on) { mbCulling = on; }

    PropertySet* GetAgentProps() const;
    // The skeleton instance that poses a deformable mesh: the shared agent's when one is named
    // (none when that agent does not exist), else the own agent's; never made here.
    SkeletonInstance* FindSkeleton() const;
    // The immediate path of one triangle set that belongs to the pass.
    void DrawImmediate(D3DMesh& mesh, D3DMesh::TriangleSet& set, TextureInstance* texture, Camera& camera,
                       Node& node, ImmediateCall& call);
    void ApplyOverrides(const StringMap& overrides, DCArray<TextureInstance>& instances,
                        const DCArray<String>& names);
    void DeleteAlphaBuffers();
};

template <>
struct MetaType<RenderObject_Mesh> {
    static const char* TypeInfoName() { return "class RenderObject_Mesh"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<RenderObject_Mesh::TextureInstance> {
    static const char* TypeInfoName();
    static void InitMetaDescription(MetaClassDescription& d);
};
