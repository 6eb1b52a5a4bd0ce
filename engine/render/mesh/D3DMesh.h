#pragma once
// The mesh resource (".d3dmesh") as its description lays it out: triangle sets (one material and
// draw batch each), named ranges of animated vertices, vertex-buffer entries, bone palettes and
// skinning ranges. Reading and drawing meshes is the renderer's; the records here are what every
// later step loads into. A mesh copies deeply.

#include "foundation/BoundingBox.h"
#include "foundation/Color.h"
#include "foundation/DArray.h"
#include "foundation/DCArray.h"
#include "foundation/Flags.h"
#include "foundation/SArray.h"
#include "foundation/Sphere.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Vector2.h"
#include "meta/MetaOperation.h"
#include "meta/MetaType.h"
#include "render/mesh/Edge.h"
#include "render/mesh/ShaderParams.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleBase.h"

#include <cstdint>

class D3DShader;
class ZarnPixelShader;

class D3DMesh {
public:
    // A named range of animated vertices.
    struct VertexAnimation {
        Symbol mName;
        int32_t mStartIndex = 0;
        int32_t mNumVertices = 0;
    };

    // One bone of a bone palette. Only the name is stored; the skeleton index is found again
    // when the mesh meets a skeleton.
    struct PaletteEntry {
        Symbol mBoneName;
        int32_t mSkeletonIndex = 0;
    };

    // The vertex buffers one vertex layout draws from.
    struct VertexEntry {
        DArray<int32_t> mBufferIndices;
    };

    // A run of vertices skinned by the same bones.
    struct SkinningEntry {
        uint32_t mBoneCount = 0;
        uint32_t mNumVerts = 0;
        SArray<uint16_t, 4> mBoneIndex;
    };

    // One material and draw batch. The two shader programs are the renderer's and are found by
    // name after reading; a triangle set neither stores nor owns them.
    class TriangleSet : public ShaderParams {
    public:
        enum { kBlendAlphaTest = 3, kNumToonShades4 = 3, eUVGENDefault = 0 };

        TriangleSet() = default;
        TriangleSet(const TriangleSet& other) = default;
        TriangleSet& operator=(const TriangleSet& other) = default;
        ~TriangleSet() override;

        // Where the renderer's programs are found by name; until it sets one, none are.
        struct ShaderLookup {
            D3DShader* (*mpFindVertexShader)(Symbol name) = nullptr;
            ZarnPixelShader* (*mpFindPixelShader)(Symbol name) = nullptr;
        };
        static void SetShaderLookup(const ShaderLookup& lookup);
        // Empty names become the default program's; both programs are then looked up.
        void FindShaders();

        // Operation 20: the member-wise serializer, then (reading) the programs by name.
        static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                           void* userData);

        float GetBumpHeight() const override { return mfBumpHeight; }
        ZarnTexture* GetBumpMap() const override { return TextureOf(mhBumpMap); }
        ZarnTexture* GetLightMap() const override { return TextureOf(mhLightMap); }
        float GetEccentricity() const override { return mfEccentricity; }
        void GetSpecularColor(Color& out) const override { out = mSpecularColor; }
        void GetAmbientColor(Color& out) const override { out = mAmbientColor; }
        bool IsSelfIlluminated() const override { return mbSelfIlluminated; }
        int32_t GetAlphaMode() const override { return mAlphaMode; }
        ZarnTexture* GetEnvMap() const override { return TextureOf(mhEnvMap); }
        ZarnTexture* GetSpecularColorMap() const override { return TextureOf(mhSpecularColorMap); }
        ZarnTexture* GetAmbientMap() const override { return TextureOf(mhAmbientMap); }
        ZarnTexture* GetDiffuseMap() const override { return TextureOf(mhDiffuseMap); }
        float GetReflectivity() const override { return mfReflectivity; }
        void GetCenter(Vector3& out) const override { out = mBoundingBox.GetCenter(); }
        const String* GetLightingGroup() const override { return &mLightingGroup; }
        ZarnTexture* GetToonLightQuantized() const override { return TextureOf(mhToonLightQuantized); }
        void GetToonOutlineColor(Color& out) const override { out = mToonOutlineColor; }
        void GetToonMaterialColor(Color& out) const override { out = mToonMaterialColor; }
        float GetToonOutlineSize() const override { return mToonOutlineSize * 0.5f; }
        void GetToonOffset(Vector2& out) const override { out = mToonOffset; }
        float GetToonMaxZConstOutlineSize() const override { return mToonMaxZConstOutlineSize; }
        float GetToonMinZConstOutlineSize() const override { return mToonMinZConstOutlineSize; }
        bool NeedsSWSkinning() const override { return mNeedSWSkinning; }
        bool NeedsComputeOutline() const override { return mNeedComputeOutline; }
        bool NeedsRenderOutline() const override { return mNeedRenderOutline; }
        float GetGlowIntensity() const override { return mGlowIntensity; }
        bool IsBumpAsNormalMap() const override { return mbBumpAsNormalMap; }

        // The texture a handle names, loaded when a load is due; null for an empty handle, a
        // nameless entry or a failed load.
        static ZarnTexture* TextureOf(const Handle<ZarnTexture>& handle);

        // The renderer's indices of this set's textures in the mesh's name lists; never stored.
        int32_t mDiffuseTextureIndex = -1;
        int32_t mLightMapTextureIndex = -1;

        Symbol mVertexShaderName;
        Symbol mPixelShaderName;
        D3DShader* mpVertexShader = nullptr;
        int32_t mBonePaletteIndex = -1;
        int32_t mGeometryFormat = 0;
        int32_t mMinVertIndex = 0;
        int32_t mMaxVertIndex = 0;
        int32_t mStartIndex = 0;
        int32_t mNumPrimitives = 0;
        String mLightingGroup{"default"};
        BoundingBox mBoundingBox;
        Sphere mBoundingSphere;
        Handle<ZarnTexture> mhDiffuseMap;
        Handle<ZarnTexture> mhSpecularColorMap;
        Handle<ZarnTexture> mhDetailMap;
        Handle<ZarnTexture> mhLightMap;
        Handle<ZarnTexture> mhBumpMap;
        Handle<ZarnTexture> mhAmbientMap;
        Handle<ZarnTexture> mhToonLightQuantized;
        ZarnPixelShader* mpPixelShader = nullptr;
        bool mbHasPixelShader_RemoveMe = false;
        DCArray<uint16_t> mTriStrips;
        int32_t mNumTotalIndices = 0;
        bool mbDoubleSided = false;
        bool mbBumpEffectsSpecular = true;
        float mfBumpHeight = 1.0f;
        bool mbBumpAsNormalMap = false;
        Handle<ZarnTexture> mhEnvMap;
        float mfEccentricity = 0.0f;
        Color mSpecularColor{0.0f, 0.0f, 0.0f, 1.0f};
        Color mAmbientColor{0.0f, 0.0f, 0.0f, 1.0f};
        bool mbSelfIlluminated = false;
        Color mToonMaterialColor{0.0f, 0.0f, 0.0f, 1.0f};
        Color mToonOutlineColor{1.0f, 0.0f, 0.0f, 1.0f};
        float mToonOutlineSize = 3.0f;
        Vector2 mToonOffset;
        bool mToonEnvLighting = false;
        bool mToonNoNormalDeform = false;
        bool mNeedSWSkinning = false;
        bool mNeedComputeOutline = false;
        bool mNeedRenderOutline = false;
        float mToonMaxZConstOutlineSize = 5.0f;
        float mToonMinZConstOutlineSize = 2.0f;
        float mGlowIntensity = 0.0f;
        int32_t mAlphaMode = kBlendAlphaTest;
        float mfReflectivity = 0.0f;
        // The renderer's effect choice for this set; never stored.
        bool mbUsesEffect = false;
        int32_t mEffectVariant = 0;
        Symbol mEffectName;
        int32_t mToonNumShades = kNumToonShades4;
        bool mbToonRendering = false;
        bool mbVertexAnimation = false;
        int32_t mUVGenMode = eUVGENDefault;
        float mUVScreenSpaceScaling = 0.5f;
    };

    D3DMesh() = default;
    D3DMesh(const D3DMesh&) = default;
    D3DMesh& operator=(const D3DMesh&) = default;
    virtual ~D3DMesh() = default;

    // Adds (+1) or takes back (-1) one lock on each diffuse, detail, light, bump and environment
    // map of every triangle set.
    void ModifyTextureLocks(int delta);

    // The renderer's reader and writer and its two further operations; until it sets them, a
    // mesh cannot be read and the other two answer success.
    struct Operations {
        MetaOperation mpSerialize = nullptr;
        MetaOperation mpOperation37 = nullptr;
        MetaOperation mpOperation39 = nullptr;
    };
    static void SetOperations(const Operations& operations);

    String mName;
    int32_t mVersion = 0;
    bool mbDeformable = false;
    BoundingBox mBoundingBox;
    DCArray<TriangleSet> mTriangleSets;
    DCArray<VertexAnimation> mVertexAnimations;
    DCArray<VertexEntry> mVertexEntries;
    DCArray<DCArray<PaletteEntry>> mBonePalettes;
    DCArray<SkinningEntry> mSkinningData;
    bool mbLightmaps = false;
    bool mbLowQualityRender = false;
    bool mbVertexAlphaSupport = false;
    bool mbMeshHasVertexAlpha = false;
    int32_t mTriangleStripState = 0;
    bool mbMeshHasSmoothNormalsSupport = false;
    int32_t mAnimatedVertexCount = 0;
    Flags mFlags;
    // The outline edges the renderer derives; never stored.
    DCArray<Edge> mEdges;
};

template <>
struct MetaType<D3DMesh> {
    static const char* TypeInfoName() { return "class D3DMesh"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<D3DMesh::TriangleSet> {
    static const char* TypeInfoName();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<D3DMesh::VertexAnimation> {
    static const char* TypeInfoName();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<D3DMesh::PaletteEntry> {
    static const char* TypeInfoName();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<D3DMesh::VertexEntry> {
    static const char* TypeInfoName();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<D3DMesh::SkinningEntry> {
    static const char* TypeInfoName();
    static void InitMetaDescription(MetaClassDescription& d);
};
