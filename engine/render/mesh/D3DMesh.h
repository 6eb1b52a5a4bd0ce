#pragma once
// The mesh resource (".d3dmesh"): triangle sets (one material and draw batch each), named ranges
// of animated vertices, vertex-buffer entries, bone palettes and skinning ranges, and the index
// buffer and vertex streams they draw from. Reading checks every index and range against the
// buffers, so drawing code may trust a loaded mesh. A mesh copies deeply, buffers included.

#include "foundation/BoundingBox.h"
#include "foundation/Color.h"
#include "foundation/DArray.h"
#include "foundation/DCArray.h"
#include "foundation/Flags.h"
#include <vector>
#include "foundation/Matrix4.h"
#include "foundation/SArray.h"
#include "foundation/Sphere.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Vector2.h"
#include "meta/MetaOperation.h"
#include "meta/MetaType.h"
#include "render/device/LineSegment.h"
#include "render/mesh/Edge.h"
#include "render/mesh/ShaderParams.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleBase.h"

#include <cstdint>

class D3DShader;
class Skeleton;
class ZarnEffectInstance;
class ZarnIndexBuffer;
class ZarnPixelShader;
class ZarnVertexBuffer;

class D3DMesh {
public:
    // The vertex stream slots; mFlags bit (1 << (slot + 1)) records each, bit 0 the index buffer.
    enum VertexStream : int32_t {
        kStreamPositions = 0,
        kStreamNormals = 1,
        kStreamSmoothNormals = 2,
        kStreamBlendWeights = 3,
        kStreamBoneIndices = 4,
        kStreamTexCoords0 = 5,
        kStreamTexCoords1 = 6,
        kStreamTexCoords2 = 7,
        kStreamTexCoords3 = 8,
        kStreamTangents = 9,
        kStreamVertexAlpha = 10,
        kNumVertexStreams = 11,
    };
    static constexpr uint32_t kFlagIndexBuffer = 0x1;
    static constexpr uint32_t StreamFlag(int32_t slot) { return 1u << (slot + 1); }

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
        float GetBoundingRadius() const override { return (mBoundingBox.mMax - mBoundingBox.mMin).Length() * 0.5f; }
        const String* GetLightingGroup() const override { return &mLightingGroup; }
        ZarnTexture* GetToonLightQuantized() const override { return TextureOf(mhToonLightQuantized); }
        int GetToonNumShades() const override { return mToonNumShades; }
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

        // The blend modes that count as opaque draw in passes 0 and 6, the others in pass 1.
        bool DrawsInPass(int32_t pass, bool forceAlpha) const;
        // The effect this set draws with in a pass; light-count variants by the variant flags.
        ZarnEffectInstance* GetEffectForPass(int32_t pass, bool deformable, int32_t variantFlags) const;
        // Store the name and look the program up; true when one was found.
        bool SetVertexShaderName(Symbol name);
        bool SetPixelShaderName(Symbol name);

        // The renderer's indices of this set's textures in the mesh's name lists; never stored.
        int32_t mDiffuseTextureIndex = -1;
        int32_t mLightMapTextureIndex = -1;
        // The effect chosen for this set when it draws with one; never stored.
        ZarnEffectInstance* mpEffect = nullptr;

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

    // The owned index buffer and vertex streams; null where absent. Copies copy the data.
    struct Buffers {
        Buffers() = default;
        Buffers(const Buffers& other);
        Buffers& operator=(const Buffers& other);
        ~Buffers();
        void Release();

        ZarnIndexBuffer* mpIndexBuffer = nullptr;
        ZarnVertexBuffer* mpVertexBuffers[kNumVertexStreams] = {};
    };

    // Feature bits of the effect choice.
    enum : int32_t {
        kFeatureDeformable = 0x1,
        kFeatureBump = 0x2,
        kFeatureSpecularMap = 0x4,
        kFeatureLightMap = 0x8,
        kFeatureEnvironment = 0x10,
        kFeatureAmbientMap = 0x20,
    };

    D3DMesh() = default;
    D3DMesh(const D3DMesh&) = default;
    D3DMesh& operator=(const D3DMesh&) = default;
    virtual ~D3DMesh();

    // Adds (+1) or takes back (-1) one lock on each diffuse, detail, light, bump and environment
    // map of every triangle set.
    void ModifyTextureLocks(int delta);

    // Operation 20: the ".d3dmesh" reader and writer.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    // Operation 37: every non-empty texture name of every set into the caller's Set<String>.
    static int MetaOperation_GetTextureNames(void* object, MetaClassDescription* type,
                                             MetaMemberDescription* member, void* userData);
    // Operation 39: the mesh added to the counters of the caller's PropertySet.
    static int MetaOperation_AddMeshCounters(void* object, MetaClassDescription* type,
                                             MetaMemberDescription* member, void* userData);

    // Picks the set's fixed programs or its effect from its textures and the renderer's settings.
    void ChooseMaterialEffect(TriangleSet& set);
    // Chooses again for every set when the effect setting or the low-quality mode changed.
    void UpdateShaders();
    // The scene-wide effect of passes 2 and 6, else the set's own.
    static ZarnEffectInstance* GetPassEffect(const TriangleSet& set, int32_t pass, bool deformable);
    // Every set draws with this vertex program name.
    void SetVertexShader(const String& name);
    // Matches the palettes' bone names to the skeleton's joints, once per mesh.
    void ResolveBonePalettes(const Skeleton* skeleton);
    // The position stream's vertex count; 0 without one.
    int32_t GetVertexCount() const;
    // Frees the index buffer, the streams and the skinned positions.
    void ReleaseBuffers();
    // A new render identity, so render objects drawing the mesh rebuild what they derived from it.
    void NewRenderID();

    // ---- Software skinning (D3DMeshSkinning.cpp) ----
    static constexpr int kSkinningPaletteSize = 18;
    // The process-wide palette the mesh drawing fills; identities at start.
    static Matrix4* GetSkinningPalette();
    // Skins the vertices the set's triangles use into mSkinnedPositions with boneCount matrices
    // (at most the palette's 18 are used); a bone byte past them takes outOfRange. Nothing for a
    // rigid mesh; false, with a line, when the streams are missing or cannot be locked.
    bool SoftwareSkin(const Matrix4* bones, int boneCount, const TriangleSet& set,
                      const Matrix4& outOfRange = Matrix4());
    // The face normal of the skinned vertices a, b, c; false for a rigid mesh, one not yet
    // skinned or a vertex outside the skinned positions.
    bool GetSkinnedFaceNormal(int a, int b, int c, Vector3& normal) const;
    // The highest bone number any set's vertices name, computed once.
    int32_t GetHighestBone();

    // ---- Vertex alpha (D3DMeshVertexAlpha.cpp) ----
    // A fresh vertex-alpha stream of 1.0 per vertex; the mesh then stores it with itself.
    void CreateVertexAlpha();
    // The mean of the stream (made first when absent); 1.0 for a mesh without vertices.
    float GetAverageVertexAlpha();
    // 1.0 without a stream or for a vertex it does not hold.
    float GetVertexAlpha(int32_t vertex);
    // Adds (1 - d / radius)^2 * amount to the alpha of each vertex closer than the radius to the
    // centre, kept within 0 to 1. A mesh without a stream gets one first.
    void PaintVertexAlpha(const Vector3& centre, float radius, float amount);
    // The shared rule of painting, for the mesh's stream and a render object's own buffer: the
    // positions (12 bytes or more each) and the alphas (4 bytes each) must be locked.
    static void PaintAlpha(const ZarnVertexBuffer& positions, ZarnVertexBuffer& alphas, const Vector3& centre,
                           float radius, float amount);

    // ---- Outlines (D3DMeshOutline.cpp) ----
    // Rebuilds the edge list from the sets that ask for outlines: every edge two of their
    // triangles share, drawn in the set's toon outline colour and size. Called at load.
    void FindOutlineEdges();
    // The silhouette list: the edges whose faces turn opposite ways at both ends, as seen through
    // the kept world and view matrices.
    void ComputeOutline();
    // One outline segment per silhouette edge.
    void BuildOutlineEdges();
    // Appends the outline segments to the renderer's line queue.
    void QueueOutlineLines() const;

    ZarnIndexBuffer* GetIndexBuffer() const { return mBuffers.mpIndexBuffer; }
    ZarnVertexBuffer* GetVertexBuffer(int32_t slot) const
    {
        return slot >= 0 && slot < kNumVertexStreams ? mBuffers.mpVertexBuffers[slot] : nullptr;
    }
    // Takes the buffer over (null frees the slot).
    void SetIndexBuffer(ZarnIndexBuffer* buffer);
    void SetVertexBuffer(int32_t slot, ZarnVertexBuffer* buffer);

    // The counters that operation 39 raises.
    static const char* const kMeshVertsKey;
    static const char* const kMeshDeformableVertsKey;
    static const char* const kNumStaticMeshesKey;
    static const char* const kNumDeformableMeshesKey;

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
    int32_t mTriangleStripState = 1;  // 2 once the sets are drawn as strips
    bool mbMeshHasSmoothNormalsSupport = false;
    int32_t mAnimatedVertexCount = 0;
    Flags mFlags;
    // The outline edges the renderer derives; never stored.
    DCArray<Edge> mEdges;

    // Built at load; never stored.
    Buffers mBuffers;
    DCArray<String> mDiffuseTextureNames;
    DCArray<String> mDetailTextureNames;
    DCArray<String> mLightMapTextureNames;
    DCArray<String> mBumpTextureNames;
    DCArray<String> mEnvTextureNames;
    DCArray<Vector3> mSkinnedPositions;
    bool mbPalettesResolved = false;
    int32_t mHighestBone = -1;
    std::vector<int32_t> mSilhouetteEdges;
    std::vector<LineSegment> mOutlineSegments;
    // A bone byte past the palette was reported for this mesh.
    bool mbReportedBadBone = false;
    // A bone palette longer than the drawn one was reported for this mesh.
    bool mbWarnedLongPalette = false;
    int32_t mRenderID = 0;
    // The effect setting under which the sets' programs were last chosen.
    bool mbShaderSystemStamp = true;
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
