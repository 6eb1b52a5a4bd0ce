#pragma once
// The agent module that draws a mesh, and the binding of one of the mesh's textures to it. How
// it prepares and draws is the renderer's; here are its records and their description. It lives
// on its agent's node under the empty name and is made only by the mesh module's set-up, never
// through its description.

#include "foundation/DCArray.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "meta/MetaType.h"
#include "render/mesh/D3DMesh.h"
#include "render/mesh/RenderObjectSettings.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleBase.h"
#include "scene/RenderObjectInterface.h"

#include <cstddef>
#include <cstdint>

class AnimationValueInterfaceBase;
class PlaybackController;
class MoviePlayer;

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

class RenderObject_Mesh : public RenderObjectInterface {
public:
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
        // The movie player drawing onto this texture (never stored; a copy starts without).
        MoviePlayer* mpMoviePlayer = nullptr;
    };

    RenderObject_Mesh(Scene* scene, Agent* agent);
    ~RenderObject_Mesh() override = default;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    // The selection-dimming rectangle of the object's agent (false without one): see
    // UpdateSelectionExtents.
    bool DrawSelectionExtents() override;

    Handle<D3DMesh> GetMeshHandle() const { return mhD3DMesh; }
    // Writes "module_renderable.prop" with the nineteen keys the object follows, at their defaults.
    static bool WriteModuleProperties();
    static void FillModuleDefaults(PropertySet& set);
    // Makes sure there is a texture entry for every texture of the loaded mesh.
    void PrepareToDraw();

    // Texture (kinds 16-31) and vertex (kinds 64-96) animation of the mesh. The renderer's mesh
    // animation fills these; until then values are taken and dropped.
    bool AddAnimatedTextureValue(PlaybackController* controller, AnimationValueInterfaceBase* value);
    bool AddAnimatedVertexValue(PlaybackController* controller, AnimationValueInterfaceBase* value);
    void RemoveController(PlaybackController* controller);
    void UpdateAnimatedValues();

    bool mbDraw = true;
    bool mbCameraFacing = false;
    CameraFacingTypes mCamFacingType;
    bool mbZTest = true;
    bool mbZWrite = true;
    ZTestFunction mZFunc;
    bool mbColorWrite = true;
    bool mbCulling = true;
    bool mbShowNormals = false;
    bool mbShowTangents = false;
    bool mbShowBounds = false;
    float mObjectScale = 1.0f;
    Vector3 mAxisScale{1.0f, 1.0f, 1.0f};
    Handle<D3DMesh> mhD3DMesh;
    String mSharedSkeletonAgentName;
    bool mbShareSkeleton = false;
    int32_t mRenderMeshID = 0;
    DCArray<TextureInstance> mTextureInstances;
    bool mbPreparedToDraw = false;
    DCArray<TextureInstance> mLightMapTextureInstances;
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
