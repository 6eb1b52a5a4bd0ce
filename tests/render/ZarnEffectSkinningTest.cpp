// The skinning binder and the bone palette cache: one palette per skeleton instance, mesh,
// palette and scale per flush, the bone matrices that carry each bone's rest place to its posed
// one, scale matrices where there is no bone, and records recycled after a flush.
#include "RenderDeviceFixture.h"

#include "animation/SkeletonInstance.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectSkinningInterface.h"
#include "render/mesh/D3DMesh.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Skeleton.h"
#include "joints/ScopedJoints.h"
#include "animation/PlaybackController.h"
#include "scene/SceneJoints.h"

#include <cmath>
#include <memory>

namespace {

using BonePalette = ZarnEffectSkinningInterface::BonePalette;

// Each test starts from a two-bone skeleton, a mesh with two palettes, a mesh handle that resolves
// to nothing, and an agent moved and turned away from the origin. The binder keeps its palettes in
// static state shared between tests, so TearDown has to empty that state before the objects the
// palettes were built from go away.
class SkinningTest : public RenderDeviceFixture {
protected:
    void SetUp() override
    {
        RenderDeviceFixture::SetUp();
        auto* skeleton = static_cast<Skeleton*>(GetMetaClassDescription<Skeleton>()->New());
        // The rest transforms differ on purpose from what the local values add up to. Following
        // the locals, the arm sits at (0,1,0) + (2,0,0) = (2,1,0), while its rest place is (1,1,0)
        // with another turn. If the two agreed, the right bone matrix would be the identity and a
        // palette that ignored the pose would pass.
        const struct {
            const char* mpName;
            int32_t mParent;
            Vector3 mLocal;
            Quaternion mLocalRot;
            Transform mRest;
        } joints[] = {
            {"root", -1, Vector3(0, 1, 0), Quaternion(), Transform(Quaternion(), Vector3(0, 1, 0))},
            {"arm", 0, Vector3(2, 0, 0), Quaternion(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)),
             Transform(Quaternion(0.6f, 0.0f, 0.0f, 0.8f), Vector3(1, 1, 0))},
        };
        // The order matters: a parent index counts entries in this array, so the root must be
        // entry 0 for the arm's parent 0 to mean it. The tests also rely on node 0 being the root
        // and node 1 the arm.
        for (const auto& joint : joints) {
            Skeleton::Entry entry;
            entry.mJointName = Symbol(joint.mpName);
            entry.mParentIndex = joint.mParent;
            entry.mLocalPos = joint.mLocal;
            entry.mLocalQuat = joint.mLocalRot;
            entry.mRestXform = joint.mRest;
            skeleton->mEntries.AppendElement(entry);
        }
        // The name must match the one in the skeleton handle given to the instance below. The raw
        // pointer stays in use after this call, so the object has to stay alive in the cache.
        mCache.AddCachedObject(String("hero.skl"), skeleton);
        auto* mesh = static_cast<D3DMesh*>(GetMetaClassDescription<D3DMesh>()->New());
        const auto palette = [](std::initializer_list<const char*> bones) {
            DCArray<D3DMesh::PaletteEntry> entries;
            for (const char* bone : bones) {
                D3DMesh::PaletteEntry entry;
                entry.mBoneName = Symbol(bone);
                entries.AppendElement(entry);
            }
            return entries;
        };
        // The palette order is not the skeleton order: palette entry 0 is skeleton node 1, entry 2
        // is node 0, and the middle name matches no bone. Code that used the palette position as
        // the bone index would therefore fail.
        mesh->mBonePalettes.AppendElement(palette({"arm", "missing", "root"}));
        // A single bone, so that the number of matrices, 1 against 3, tells which palette was
        // taken.
        mesh->mBonePalettes.AppendElement(palette({"root"}));
        mCache.AddCachedObject(String("hero.d3dmesh"), mesh);
        mMesh = Handle<D3DMesh>(String("hero.d3dmesh"));
        // Nothing is cached under this name, so the handle is not empty yet leads to no mesh. That
        // is a different case from a default-made handle, and the binder test depends on it.
        mOther = Handle<D3DMesh>(String("other.d3dmesh"));

        // Set before the scene is made, so that it is in place when TearDown resets the scene.
        mSceneJoints->PurgeUnreferencedControllers = &PlaybackController::PurgeUnreferenced;
        mScene = std::make_unique<Scene>();
        mHero = Agent::Create(String("Hero"), mScene.get());
        ASSERT_TRUE(mHero);
        // With the agent away from the origin and turned, a palette built in world space would
        // differ from one in the agent's own space.
        mHero->mpNode->SetLocalPosition(Vector3(5, 0, 0));
        mHero->mpNode->SetLocalRotation(Quaternion(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
        mInstance = SkeletonInstance::Create(*skeleton, mHero.Get(), mHero->mpNode, Handle<Skeleton>(String("hero.skl")));
        // A fatal failure here skips the test body but TearDown still runs, so the clean-up must
        // cope with members that were not filled.
        ASSERT_NE(mInstance, nullptr);
    }
    void TearDown() override
    {
        // First, while the skeleton instance and the meshes the records are keyed by still exist.
        ZarnEffectSkinningInterface::DestroyPalettes();
        // The pointer is only forgotten, not deleted, because the fixture does not own the
        // instance. The agent's reference goes next, before the scene the agent was created in.
        mInstance = nullptr;
        mHero = nullptr;
        mScene.reset();
        mMesh = Handle<D3DMesh>();
        mOther = Handle<D3DMesh>();
        RenderDeviceFixture::TearDown();
    }

    // Compares one point after transformation and not whole matrices, so a failure reads as a
    // wrong place. The tolerance of 1e-4 absorbs the rounding of the chained rotations.
    static void ExpectPoint(const Matrix4& m, const Vector3& p, const Vector3& expected, const char* what)
    {
        const Vector3 got = MatrixTransformCoord(p, m);
        EXPECT_NEAR(got.x, expected.x, 1e-4f) << what;
        EXPECT_NEAR(got.y, expected.y, 1e-4f) << what;
        EXPECT_NEAR(got.z, expected.z, 1e-4f) << what;
    }

    // Declared ahead of the handles because members are destroyed in reverse order: the handles go
    // first, and the cache outlives them.
    ObjCacheMgr mCache;
    Handle<D3DMesh> mMesh;
    Handle<D3DMesh> mOther;
    // A scene that goes frees the controllers nobody holds, as the game wires it.
    ScopedJoints<SceneJoints> mSceneJoints;
    std::unique_ptr<Scene> mScene;
    Ptr<Agent> mHero;
    // Borrowed; valid only between SetUp and TearDown.
    SkeletonInstance* mInstance = nullptr;
};

TEST_F(SkinningTest, BoneMatricesCarryTheRestPlaceToThePosedPlace)
{
    // Unit scale, so that the matrices hold the bone movement alone.
    const Vector3 one(1, 1, 1);
    BonePalette* palette = ZarnEffectSkinningInterface::GetPalette(mInstance, mMesh, 0, one);
    ASSERT_NE(palette, nullptr);
    // An entry without a bone still takes its slot. Dropping it would shift the root from index 2
    // to 1, and vertices refer to matrices by position in the palette.
    ASSERT_EQ(palette->mCount, 3);
    const Transform root = mHero->mpNode->GetWorldTransform();
    // Entry 1 has no bone and is checked apart. The index is turned into a node index by hand:
    // entry 0 reads node 1, the arm, and entry 2 reads node 0, the root.
    for (int entry : {0, 2}) {
        const SkeletonInstance::SklNodeData& bone = mInstance->mNodes[entry == 0 ? 1 : 0];
        const Transform posed = bone.mNode->GetWorldTransform();
        // The bone's posed place and turn in the agent's own space.
        const Vector3 place = root.mRot.Conjugate() * (posed.mTrans - root.mTrans);
        // The agent's turn is the outermost one in the world rotation, so its conjugate has to
        // stand on the left to cancel it. The conjugate equals the inverse only for unit
        // quaternions.
        const Quaternion turn = root.mRot.Conjugate() * posed.mRot;
        const Transform& rest = bone.mRestTransform;
        // The rest origin alone would pass with a wrong rotation in the matrix, which is why a
        // second point away from the origin follows.
        ExpectPoint(palette->mpMatrices[entry], rest.mTrans, place, "the rest place");
        // A point one unit along the bone's rest x moves with the bone.
        const Vector3 along = rest.mTrans + rest.mRot * Vector3(1, 0, 0);
        ExpectPoint(palette->mpMatrices[entry], along, place + turn * Vector3(1, 0, 0), "a point on the bone");
    }
    // A bone the skeleton lacks gets the scale alone.
    EXPECT_EQ(palette->mpMatrices[1], Matrix4());
    // The mesh's own palette entry carries the bone's index in the skeleton, and -1 marks a name
    // without a match. It is read after GetPalette has worked on the palette.
    EXPECT_EQ(mMesh.GetObject()->mBonePalettes[0][1].mSkeletonIndex, -1);

    // Three different factors, so that swapped axes would show.
    const Vector3 scale(2, 3, 4);
    // The new scale is a new key, so this is a second record and leaves the first palette as it
    // was.
    BonePalette* scaled = ZarnEffectSkinningInterface::GetPalette(mInstance, mMesh, 0, scale);
    EXPECT_EQ(scaled->mpMatrices[1], MatrixScaling(2, 3, 4));
}

TEST_F(SkinningTest, OnePalettePerKeyAndFlush)
{
    // The build counter runs on across tests, so only the difference from this starting value
    // means anything.
    const uint64_t builds = ZarnEffectSkinningInterface::GetBuildCount();
    // The rows depend on their order, since each finds the records the earlier ones left. The
    // running total goes 1, 1, 1, 2, 3, 4, 5, 5. The distances in the names are squared: 0.00005
    // squared is 2.5e-9 and still matches, 0.001 squared is 1e-6 and does not, so the limit lies
    // between them.
    const struct {
        const char* mpName;
        bool mbSkeleton;
        const Handle<D3DMesh>* mpMesh;
        int32_t mPalette;
        Vector3 mScale;
        int mNew; // 1 when the request builds a new record
    } cases[] = {
        {"first", true, &mMesh, 0, Vector3(1, 1, 1), 1},
        {"the same key again", true, &mMesh, 0, Vector3(1, 1, 1), 0},
        {"a scale 2.5e-9 away", true, &mMesh, 0, Vector3(1.00005f, 1, 1), 0},
        {"a scale 1e-6 away", true, &mMesh, 0, Vector3(1.001f, 1, 1), 1},
        {"another palette", true, &mMesh, 1, Vector3(1, 1, 1), 1},
        {"another mesh", true, &mOther, 0, Vector3(1, 1, 1), 1},
        {"no skeleton", false, &mMesh, 0, Vector3(1, 1, 1), 1},
        {"no skeleton again", false, &mMesh, 0, Vector3(1, 1, 1), 0},
    };
    int records = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpName);
        BonePalette* palette =
            ZarnEffectSkinningInterface::GetPalette(c.mbSkeleton ? mInstance : nullptr, *c.mpMesh, c.mPalette, c.mScale);
        ASSERT_NE(palette, nullptr);
        records += c.mNew;
        // Nothing is released inside the loop, so the mapped records equal the builds so far. A
        // hit must leave both counts unchanged.
        EXPECT_EQ(ZarnEffectSkinningInterface::GetMappedCount(), records);
        EXPECT_EQ(ZarnEffectSkinningInterface::GetBuildCount() - builds, uint64_t(records));
    }

    // After the flush the map is empty; the next miss takes the last record freed, array and all.
    ZarnEffectSkinningInterface::ReleasePalettes();
    EXPECT_EQ(ZarnEffectSkinningInterface::GetMappedCount(), 0);
    // The flush moves the five records to the free list and does not delete them.
    EXPECT_EQ(ZarnEffectSkinningInterface::GetFreeCount(), records);
    // This key was built before the flush, but bone poses may have changed since, so it has to
    // miss and be built again.
    BonePalette* again = ZarnEffectSkinningInterface::GetPalette(mInstance, mMesh, 0, Vector3(1, 1, 1));
    EXPECT_EQ(ZarnEffectSkinningInterface::GetFreeCount(), records - 1);
    EXPECT_EQ(again->mCount, 3);
    // A lower bound and not an exact value: the reused array keeps the size its former owner
    // needed, which may be more than three matrices ask for.
    EXPECT_GE(again->mCapacity, 8);
    // Reusing a record saves the allocation but still counts as a build, the sixth here.
    EXPECT_EQ(ZarnEffectSkinningInterface::GetBuildCount() - builds, uint64_t(records + 1));
}

TEST_F(SkinningTest, WithoutASkeletonEighteenScaleMatrices)
{
    // Neither a skeleton nor a mesh, so no palette exists to give a count and the fixed number of
    // matrices is used.
    BonePalette* palette = ZarnEffectSkinningInterface::GetPalette(nullptr, Handle<D3DMesh>(), 0, Vector3(2, 2, 2));
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->mCount, 18);
    EXPECT_EQ(palette->mCapacity, 32); // grown to 8, 16, then 32
    // The bound is the count, not the capacity; the slots from 18 to 31 hold nothing the palette
    // promises.
    for (int i = 0; i < palette->mCount; ++i)
        EXPECT_EQ(palette->mpMatrices[i], MatrixScaling(2, 2, 2)) << i;
}

// Keeps the matrix array the binder hands over.
class ArrayEffect : public ZarnEffect {
public:
    ArrayEffect() : ZarnEffect(String("Array")) {}
    // The other setters accept and ignore their values, so only a matrix array leaves a trace in
    // this class.
    bool SetFloatParameter(int, float) override { return true; }
    bool SetVectorParameter(int, const float*) override { return true; }
    bool SetMatrixParameter(int, const Matrix4&) override { return true; }
    // Copies the matrices, so that the test does not depend on how long the binder's array lives.
    bool SetMatrixArrayParameter(int index, uint32_t count, const Matrix4* matrices) override
    {
        mIndex = index;
        mMatrices.assign(matrices, matrices + count);
        return true;
    }
    bool SetTextureParameter(int, ZarnTexture*) override { return true; }
    bool SetSamplerAddress(int, bool, bool) override { return true; }
    unsigned GetTechniquePassCount(const String&) override { return 1; }
    unsigned BeginTechnique(const String&) override { return 1; }
    void EndTechnique() override {}
    void BeginEffectPass(unsigned) override {}
    void EndEffectPass() override {}
    void CommitEffectChanges() override {}
    bool ValidateTechnique(const String&) override { return true; }
    void CollectParameterMask(ZarnEffectParameterMask&) override {}
    const void* GetPassVertexShader(const String&, unsigned) override { return nullptr; }
    // Stays -1 until an array arrives, which keeps a missing upload apart from one to parameter 0.
    int mIndex = -1;
    std::vector<Matrix4> mMatrices;
};

TEST_F(SkinningTest, TheBinderUploadsThePaletteOfItsContext)
{
    ZarnEffectRenderContext context;
    context.mpSkeletonInstance = mInstance;
    context.mhMesh = mMesh;
    // Palette 1 holds one bone, so a binder that ignored the index would upload three matrices.
    context.mBonePaletteIndex = 1;
    for (float& s : context.mShaderScale)
        s = 1.0f;
    const ZarnEffectParameterMask mask = ZarnEffectParameters::GetBinderMask(kBinderSkinning);
    ZarnEffectSkinningInterface binder;
    ASSERT_TRUE(binder.Bind(context, mask));
    // Kept to compare with the second bind of the same binder.
    const uint32_t skinned = binder.GetChecksum();
    {
        // The block ends this effect before the next is made, so each assertion reads an effect
        // that has received one upload.
        ArrayEffect effect;
        binder.Upload(effect, mask);
        EXPECT_EQ(effect.mIndex, 65);
        EXPECT_EQ(effect.mMatrices.size(), 1u);
    }
    // A mesh that cannot be loaded drops the skeleton: eighteen scale matrices.
    context.mhMesh = mOther;
    // Binding still succeeds: a mesh that fails to load changes what is drawn and is not an error
    // for the caller.
    ASSERT_TRUE(binder.Bind(context, mask));
    // The binder drops its own copies of the skeleton, mesh and palette index together. The index
    // goes from 1 back to 0, since without a mesh it would point into nothing.
    EXPECT_EQ(binder.mpSkeletonInstance, nullptr);
    EXPECT_TRUE(binder.mhMesh.IsEmpty());
    EXPECT_EQ(binder.mBonePaletteIndex, 0);
    // An effect skips a binder whose checksum it already received, so an equal value here would
    // leave the old bone matrices in use.
    EXPECT_NE(binder.GetChecksum(), skinned);
    ArrayEffect effect;
    binder.Upload(effect, mask);
    EXPECT_EQ(effect.mMatrices.size(), 18u);
}

} // namespace
