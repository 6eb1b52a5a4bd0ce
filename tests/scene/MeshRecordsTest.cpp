// Meshes and their triangle sets, vertex and skinning entries as their descriptions give them:
// new values, enumerations, what a set answers its shader programs, stored form, copies, the
// texture locks of a locked mesh and the renderer's operations.
#include "SceneTestEnv.h"

#include "../meta/MetaSerializeTestUtil.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaDArray.h"
#include "meta/MetaEnum.h"
#include "render/mesh/D3DMesh.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ZarnPixelShader.h"
#include "navigation/WalkBoxes.h"
#include "resources/HandleMeta.h"
#include "render/objects/RenderObject_Mesh.h"
#include "scene/Skeleton.h"

#include <cstring>
#include <string>
#include <vector>

namespace scenetest {
namespace {

using TriangleSet = D3DMesh::TriangleSet;

// Every test here builds on the scene environment of SceneTest. The shader programs are the one
// thing added, and they are made on request through MakePrograms rather than in a constructor.
class MeshRecordsTest : public SceneTest {
protected:
    // Runs after each test, including those that did not call MakePrograms, so both DestroyAll
    // calls must cope with nothing having been created. A derived destructor finishes before its
    // base's begins, so the programs go while the SceneTest environment is still up.
    ~MeshRecordsTest() override
    {
        D3DShader::DestroyAll();
        ZarnPixelShader::DestroyAll();
    }
    // The renderer's own fixed programs, which sets find by name.
    static void MakePrograms()
    {
        // Both creations come before the lookups, which search by name among what was created. A
        // failing ASSERT returns from this helper only, not from the test that called it, so the
        // test still runs on and reports its own failures.
        D3DShader::CreateAll();
        ZarnPixelShader::CreateAll();
        ASSERT_NE(D3DShader::FindShader(Symbol("Cartoon")), nullptr);
        ASSERT_NE(D3DShader::FindShader(Symbol("Simple")), nullptr);
        ASSERT_NE(ZarnPixelShader::FindShader(Symbol("Simple")), nullptr);
    }
    // A texture held by the cache under the name.
    Handle<ZarnTexture> Texture(const char* name, ZarnTexture* texture)
    {
        // The cache entry is made first and the handle is built on it, so handles taken from the
        // result share one HandleObjectInfo. The tests read reference and lock counts from that
        // entry.
        return Handle<ZarnTexture>(mCache->AddCachedObject<ZarnTexture>(String(name), texture));
    }
};

// Hands back whatever FindMember gives, null included. Callers that are unsure of the name must
// check before they use the result.
MetaMemberDescription* Member(MetaClassDescription* d, const char* name)
{
    return d->FindMember(String(name));
}

// Walks the linked list of members and counts base class entries too, since a base is listed as a
// member of its own. A description without members gives 0.
int CountMembers(MetaClassDescription* d)
{
    int n = 0;
    for (MetaMemberDescription* m = d->mpFirstMember; m != nullptr; m = m->mpNextMember)
        ++n;
    return n;
}

TEST_F(MeshRecordsTest, ANewTriangleSetHoldsItsNewValues)
{
    MetaClassDescription* type = GetMetaClassDescription<TriangleSet>();
    // New returns an untyped pointer, so the cast must name the same type as the description. The
    // object goes back through Delete of that same description at the end; failing EXPECT lines do
    // not leave the test, so that line is still reached.
    auto* set = static_cast<TriangleSet*>(type->New());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->mLightingGroup, String("default"));
    EXPECT_EQ(set->mAlphaMode, 3);
    EXPECT_EQ(set->mToonNumShades, 3);
    // The floats are compared exactly. That works because 3, 1, 0.5, 5 and 2 all have exact binary
    // forms; a new value such as 0.1 would need the same float literal on both sides.
    EXPECT_EQ(set->mToonOutlineSize, 3.0f);
    EXPECT_EQ(set->mToonOutlineColor, Color(1, 0, 0, 1));
    EXPECT_EQ(set->mfBumpHeight, 1.0f);
    EXPECT_TRUE(set->mbBumpEffectsSpecular);
    EXPECT_EQ(set->mUVScreenSpaceScaling, 0.5f);
    EXPECT_EQ(set->mBonePaletteIndex, -1);
    EXPECT_EQ(set->mToonMaxZConstOutlineSize, 5.0f);
    EXPECT_EQ(set->mToonMinZConstOutlineSize, 2.0f);
    EXPECT_EQ(set->mSpecularColor, Color(0, 0, 0, 1));
    EXPECT_EQ(set->mpVertexShader, nullptr);
    EXPECT_TRUE(set->mhDiffuseMap.IsEmpty());
    type->Delete(set);
}

TEST_F(MeshRecordsTest, TheThreeEnumeratedMembersNameTheirValues)
{
    MetaClassDescription* type = GetMetaClassDescription<TriangleSet>();
    // The total and the first name pin the described list. Adding or removing a described member
    // changes 51 and must be matched here.
    EXPECT_EQ(CountMembers(type), 51);
    EXPECT_STREQ(type->mpFirstMember->mpName, "mVertexShaderName");
    struct Case {
        const char* mMember;
        int32_t mValue;
        const char* mName;
    };
    // Each row is checked in both directions, value to name and name to value. The number inside a
    // name need not be the stored value: 3 in mToonNumShades is named kNumToonShades4.
    const Case cases[] = {
        {"mAlphaMode", 0, "RenderDevice::kBlendNormal"},
        {"mAlphaMode", 3, "RenderDevice::kBlendAlphaTest"},
        {"mAlphaMode", 9, "RenderDevice::kBlendAlphaSubtract"},
        {"mToonNumShades", 3, "TriangleSet::kNumToonShades4"},
        {"mToonNumShades", 6, "TriangleSet::kNumToonShadesUseTexture"},
        {"mUVGenMode", 1, "TriangleSet::eUVGENPositionCameraSpace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        MetaMemberDescription* m = Member(type, c.mMember);
        ASSERT_NE(m, nullptr);
        EXPECT_NE(m->mFlags & MemberFlag_EnumInt, 0u);
        EXPECT_STREQ(Meta::FindEnumName(*m, c.mValue), c.mName);
        // Starts at -1, which no row uses, so a lookup that reports success without writing its
        // result fails the comparison below.
        int32_t value = -1;
        EXPECT_TRUE(Meta::FindEnumValue(*m, c.mName, uint32_t(std::strlen(c.mName)), value));
        EXPECT_EQ(value, c.mValue);
    }
    // An integer member without named values must not carry the flag, which shows that the flag
    // marks enumerations and not integers in general.
    EXPECT_EQ(Member(type, "mBonePaletteIndex")->mFlags & MemberFlag_EnumInt, 0u);
}

TEST_F(MeshRecordsTest, ATriangleSetAnswersItsProgramsFromItsMembers)
{
    auto* diffuse = Make<ZarnTexture>();
    TriangleSet set;
    // The getter answers half the stored size, so 3 here is expected as 1.5 below, while the
    // member itself keeps 3.
    set.mToonOutlineSize = 3.0f;
    // The centre is the midpoint of the box: (-1+3)/2 = 1, (0+4)/2 = 2 and (2+2)/2 = 2. The box is
    // flat in z, which must give that plane and not a special case.
    set.mBoundingBox.mMin = Vector3(-1, 0, 2);
    set.mBoundingBox.mMax = Vector3(3, 4, 2);
    set.mhDiffuseMap = Texture("wood.d3dtx", diffuse);
    // This handle has only a name, with no texture put in the cache for it, so asking for the map
    // has to end in a failed load.
    set.mhBumpMap = Handle<ZarnTexture>(String("missing.d3dtx"));
    set.mToonOffset = Vector2(0.25f, -0.5f);
    set.mAlphaMode = 5;
    // The questions go through the ShaderParams base, so the answers are those a shader program
    // gets when it knows nothing of TriangleSet.
    const ShaderParams& params = set;

    EXPECT_EQ(params.GetToonOutlineSize(), 1.5f);
    Vector3 v;
    params.GetCenter(v);
    EXPECT_EQ(v, Vector3(1, 2, 2));
    params.GetScale(v);
    EXPECT_EQ(v, Vector3(1, 1, 1));
    params.GetOffset(v);
    EXPECT_EQ(v, Vector3(0, 0, 0));
    Color c;
    params.GetColor(c);
    EXPECT_EQ(c, Color(1, 1, 1, 1));
    params.GetToonOutlineColor(c);
    EXPECT_EQ(c, Color(1, 0, 0, 1));
    Vector2 offset;
    params.GetToonOffset(offset);
    EXPECT_EQ(offset, Vector2(0.25f, -0.5f));
    EXPECT_EQ(params.GetAlphaMode(), 5);
    // Compares addresses, not text: the answer points into the set itself and is good only as long
    // as the set lives.
    EXPECT_EQ(params.GetLightingGroup(), &set.mLightingGroup);
    EXPECT_EQ(params.GetIdentityMatrix(), &GetShaderSharedMatrices().mIdentity);

    // Textures by the handle rule: the cached object; null for an empty handle or a failed load.
    EXPECT_EQ(params.GetDiffuseMap(), diffuse);
    EXPECT_EQ(params.GetLightMap(), nullptr);
    EXPECT_EQ(params.GetBumpMap(), nullptr);
    // Checked after GetBumpMap has been asked, so a null answer is tied to a recorded failure and
    // can be told from the empty light map handle.
    EXPECT_TRUE(set.mhBumpMap.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eLoadFailed));
}

TEST_F(MeshRecordsTest, ProgramsAreNeverStoredAndAreFoundByNameAfterReading)
{
    // The programs must exist before the set is read, because reading turns the stored names into
    // pointers by looking them up.
    MakePrograms();
    MetaClassDescription* type = GetMetaClassDescription<TriangleSet>();
    TriangleSet written;
    // Name and pointer disagree on purpose. The set read back must point to Cartoon, which can
    // only come from the name; a stored pointer would lead to Simple.
    written.mVertexShaderName = Symbol("Cartoon");
    written.mpVertexShader = D3DShader::FindShader(Symbol("Simple"));  // a run-time link only
    written.mTriStrips.AppendElement(7);
    written.mTriStrips.AppendElement(9);
    written.mfEccentricity = 0.75f;
    written.mLightingGroup = String("hero");
    ASSERT_EQ(metatest::WriteObject("c:\\save\\set.bin", &written, type), eMetaOp_Succeed);

    // A fresh set, so the strips, the eccentricity and the lighting group checked below must have
    // come from the stored form.
    TriangleSet read;
    ASSERT_EQ(metatest::ReadObject("set.bin", &read, type), eMetaOp_Succeed);
    EXPECT_EQ(read.mVertexShaderName, Symbol("Cartoon"));
    // No line of this test assigns the pixel shader name, yet it must be Simple after reading, and
    // the pixel program is found by it in the same way.
    EXPECT_EQ(read.mPixelShaderName, Symbol("Simple"));
    EXPECT_EQ(read.mpVertexShader, D3DShader::FindShader(Symbol("Cartoon")));
    EXPECT_EQ(read.mpPixelShader, ZarnPixelShader::FindShader(Symbol("Simple")));
    EXPECT_EQ(read.mTriStrips.GetSize(), 2);
    EXPECT_EQ(read.mTriStrips[1], 9);
    EXPECT_EQ(read.mfEccentricity, 0.75f);
    EXPECT_EQ(read.mLightingGroup, String("hero"));
}

TEST_F(MeshRecordsTest, CopiesShareTexturesAndProgramsAndOwnTheirStrips)
{
    MakePrograms();
    D3DShader* const cartoon = D3DShader::FindShader(Symbol("Cartoon"));
    Handle<ZarnTexture> wood = Texture("wood.d3dtx", Make<ZarnTexture>());
    HandleObjectInfo* entry = wood.GetHandleObjectInfo();
    // Taken once the cache and the local handle hold the entry, so the later checks count only the
    // handles added by the sets.
    const int references = entry->GetHandleCount();
    {
        // The inner block ends the life of all three sets before the last check, which expects
        // their handles to be released.
        TriangleSet source;
        source.mhDiffuseMap = wood;
        source.mhEnvMap = wood;
        source.mpVertexShader = cartoon;
        source.mTriStrips.AppendElement(1);
        TriangleSet copy(source);
        // Two maps in the source and the same two in the copy make four more handles on the one
        // entry.
        EXPECT_EQ(entry->GetHandleCount(), references + 4);
        EXPECT_EQ(copy.mpVertexShader, cartoon);
        copy.mTriStrips[0] = 5;
        EXPECT_EQ(source.mTriStrips[0], 1);

        TriangleSet bigger;
        // Forty strips force a capacity well above the single strip assigned next, so reuse of the
        // storage can be seen.
        for (uint16_t i = 0; i < 40; ++i)
            bigger.mTriStrips.AppendElement(i);
        const int capacity = bigger.mTriStrips.mCapacity;
        // Assignment takes over the one strip but keeps the larger buffer, so the size falls from
        // 40 to 1 and the capacity stays. Its two map handles raise the count from 4 to 6.
        bigger = source;
        EXPECT_EQ(bigger.mTriStrips.GetSize(), 1);
        EXPECT_EQ(bigger.mTriStrips.mCapacity, capacity);
        EXPECT_EQ(entry->GetHandleCount(), references + 6);
    }
    EXPECT_EQ(entry->GetHandleCount(), references);
}

TEST_F(MeshRecordsTest, ALockedMeshLocksTheFiveMapsOfEverySet)
{
    MetaClassDescription* type = GetMetaClassDescription<D3DMesh>();
    EXPECT_EQ(MetaClassDescription::FindByExtension("d3dmesh"), type);
    EXPECT_EQ(CountMembers(type), 17);

    D3DMesh mesh;
    // The order matters: the index of a name is also its place in the lock counts. The first five
    // are the maps a mesh lock reaches, the last three the ones it leaves alone.
    const char* names[] = {"diffuse.d3dtx", "detail.d3dtx", "light.d3dtx", "bump.d3dtx",
                           "env.d3dtx",     "specular.d3dtx", "ambient.d3dtx", "toon.d3dtx"};
    std::vector<Handle<ZarnTexture>> maps;
    for (const char* name : names)
        maps.push_back(Texture(name, Make<ZarnTexture>()));
    // Both sets use the same eight textures, so a map locked once per set ends at 2. With a single
    // set, locking per set could not be told from locking per texture.
    for (int i = 0; i < 2; ++i) {
        TriangleSet set;
        set.mhDiffuseMap = maps[0];
        set.mhDetailMap = maps[1];
        set.mhLightMap = maps[2];
        set.mhBumpMap = maps[3];
        set.mhEnvMap = maps[4];
        set.mhSpecularColorMap = maps[5];
        set.mhAmbientMap = maps[6];
        set.mhToonLightQuantized = maps[7];
        mesh.mTriangleSets.AppendElement(set);
    }
    mesh.mTriangleSets.AppendElement(TriangleSet());  // empty handles are passed by

    // Captures by reference and reads the counts anew at each call, so the same lambda serves
    // before and after the unlock.
    const auto locks = [&] {
        std::vector<int> counts;
        for (const Handle<ZarnTexture>& map : maps)
            counts.push_back(map.GetHandleObjectInfo()->GetLockCount());
        return counts;
    };
    EXPECT_EQ(Meta::PerformOperation(&mesh, type, nullptr, eMetaOp_Lock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(locks(), (std::vector<int>{2, 2, 2, 2, 2, 0, 0, 0}));
    EXPECT_EQ(Meta::PerformOperation(&mesh, type, nullptr, eMetaOp_Unlock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(locks(), (std::vector<int>(8, 0)));
    // With a null object each of these operations must still report success, so a handler has to
    // test its object before reading the triangle sets.
    for (int32_t id : {int32_t(eMetaOp_Lock), int32_t(eMetaOp_Unlock), 16, 17, 37, 39}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Meta::PerformOperation(nullptr, type, nullptr, id, nullptr), eMetaOp_Succeed);
    }
}

// The source gets something at every level of nesting: strips inside a set, indices inside a
// vertex entry and a palette inside the palette array. A copy that shared any of these buffers
// would show its edits in the source.
TEST_F(MeshRecordsTest, MeshCopiesAreDeep)
{
    D3DMesh source;
    source.mName = String("rock");
    TriangleSet set;
    set.mTriStrips.AppendElement(3);
    source.mTriangleSets.AppendElement(set);
    D3DMesh::VertexEntry entry;
    entry.mBufferIndices.Add(4);
    source.mVertexEntries.AppendElement(entry);
    DCArray<D3DMesh::PaletteEntry> palette;
    palette.AppendElement(D3DMesh::PaletteEntry{Symbol("hand"), 2});
    source.mBonePalettes.AppendElement(palette);
    source.mEdges.AppendElement(Edge());

    // Raw stack memory with the alignment of a mesh, in which the description builds the copy. No
    // mesh exists there until CopyConstruct succeeds, hence the ASSERT before the cast.
    alignas(D3DMesh) unsigned char storage[sizeof(D3DMesh)];
    MetaClassDescription* type = GetMetaClassDescription<D3DMesh>();
    ASSERT_TRUE(type->CopyConstruct(storage, &source));
    auto* copy = reinterpret_cast<D3DMesh*>(storage);
    copy->mTriangleSets[0].mTriStrips[0] = 8;
    copy->mVertexEntries[0].mBufferIndices[0] = 9;
    copy->mBonePalettes[0][0].mBoneName = Symbol("foot");
    EXPECT_EQ(copy->mEdges.GetSize(), 1);
    EXPECT_EQ(source.mTriangleSets[0].mTriStrips[0], 3);
    EXPECT_EQ(source.mVertexEntries[0].mBufferIndices[0], 4);
    EXPECT_EQ(source.mBonePalettes[0][0].mBoneName, Symbol("hand"));
    // Destroy and not Delete: the copy's members must be released, but the storage is on the stack
    // and must not be freed.
    type->Destroy(copy);
}

TEST_F(MeshRecordsTest, VertexAndSkinningEntriesAreDescribedAndZeroed)
{
    // Descriptions are compared by address, which relies on there being one description object for
    // each type.
    EXPECT_EQ(Member(GetMetaClassDescription<D3DMesh::VertexEntry>(), "mBufferIndices")->GetMemberClassDescription(),
              GetMetaClassDescription<DArray<int32_t>>());
    MetaClassDescription* skinning = GetMetaClassDescription<D3DMesh::SkinningEntry>();
    EXPECT_EQ(CountMembers(skinning), 3);
    auto* made = static_cast<D3DMesh::SkinningEntry*>(skinning->New());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mBoneCount, 0u);
    EXPECT_EQ(made->mNumVerts, 0u);
    EXPECT_EQ(made->mBoneIndex, (SArray<uint16_t, 4>{}));
    skinning->Delete(made);

    DCArray<D3DMesh::SkinningEntry> runs;
    // No value is passed for the new element, so the array has to make it itself. The last bone
    // index is read to show that the zeroing reaches the end of the entry.
    runs.AddElement(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(runs[0].mBoneIndex[3], 0);
}

TEST_F(MeshRecordsTest, EveryRecordArrayIsDescribedAsAContainerOfItsRecord)
{
    struct Case {
        MetaClassDescription* mArray;
        MetaClassDescription* mElement;
        const char* mName;
    };
    // Each row ties an array type to its record and to the name it is registered under. A new
    // record array needs a row of its own to be covered.
    const Case cases[] = {
        {GetMetaClassDescription<DCArray<Skeleton::Entry>>(), GetMetaClassDescription<Skeleton::Entry>(),
         "DCArray<Skeleton::Entry>"},
        {GetMetaClassDescription<DCArray<TriangleSet>>(), GetMetaClassDescription<TriangleSet>(),
         "DCArray<D3DMesh::TriangleSet>"},
        {GetMetaClassDescription<DCArray<D3DMesh::VertexEntry>>(), GetMetaClassDescription<D3DMesh::VertexEntry>(),
         "DCArray<D3DMesh::VertexEntry>"},
        {GetMetaClassDescription<DCArray<D3DMesh::SkinningEntry>>(),
         GetMetaClassDescription<D3DMesh::SkinningEntry>(), "DCArray<D3DMesh::SkinningEntry>"},
        {GetMetaClassDescription<DCArray<WalkBoxes::Tri>>(), GetMetaClassDescription<WalkBoxes::Tri>(),
         "DCArray<WalkBoxes::Tri>"},
        {GetMetaClassDescription<DCArray<WalkBoxes::Quad>>(), GetMetaClassDescription<WalkBoxes::Quad>(),
         "DCArray<WalkBoxes::Quad>"},
        {GetMetaClassDescription<DCArray<RenderObject_Mesh::TextureInstance>>(),
         GetMetaClassDescription<RenderObject_Mesh::TextureInstance>(),
         "DCArray<RenderObject_Mesh::TextureInstance>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        EXPECT_EQ(MetaClassDescription::FindByHash(Symbol(c.mName)), c.mArray);
        EXPECT_NE(c.mArray->mFlags & MetaFlag_Container, 0u);
        std::vector<std::string> members;
        for (MetaMemberDescription* m = c.mArray->mpFirstMember; m != nullptr; m = m->mpNextMember)
            members.push_back(m->mpName);
        EXPECT_EQ(members, (std::vector<std::string>{"Baseclass_ContainerInterface", "mSize", "mCapacity"}));
        // Only the presence of a handler is checked for these operations; none of them is run
        // here.
        for (int32_t id : {20, 15, 9, 10, 23})
            EXPECT_NE(c.mArray->GetOperationSpecialization(id), nullptr) << id;
        // An empty array of the record answers its element description.
        void* array = c.mArray->New();
        ASSERT_NE(array, nullptr);
        // The base may lie at another address than the array object, so the plain cast is correct
        // only on what CastToBase returns, not on the untyped pointer from New.
        auto* container = static_cast<ContainerInterface*>(c.mArray->CastToBase(array, Meta::ContainerInterfaceDescription()));
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->GetContainerDataClassDescription(), c.mElement);
        // Takes the pointer that New gave, not the container pointer, which may have been shifted.
        c.mArray->Delete(array);
    }
}

} // namespace
} // namespace scenetest
