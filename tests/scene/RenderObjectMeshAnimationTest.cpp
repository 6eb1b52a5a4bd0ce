// Animated textures and vertices of a mesh render object: values joined to their mixers by name
// and kind, and the mixed results written into the texture instances and animated-vertex buffers.
#include "CameraFixture.h"

#include "../animation/MixerTestUtil.h"
#include "../animation/VertexSampleFixtures.h"

#include "animation/ZarnVertexSampleValues.h"
#include "foundation/ConsoleCapture.h"
#include "render/mesh/MeshBuilder.h"
#include "render/buffers/ZarnVertexBuffer.h"
#include "render/objects/RenderObject_Mesh.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace scenetest {
namespace {

using mixertest::Playing;
using mixertest::TestValue;

// Vertices of the test mesh, which are also its animated ones. Vertices 0 and 3 lie in neither
// named range, so they show whether a mix writes outside its range.
constexpr int kVertices = 6;

// One mesh with two textures and two vertex ranges, held by a render object. A test makes a value
// and a controller, adds both to the object, calls UpdateAnimatedValues and reads the texture
// instance or the animated buffer. The object is handed raw pointers, so the fixture owns the
// values and controllers until teardown.
class RenderObjectMeshAnimation : public CameraFixture {
protected:
    RenderObjectMeshAnimation()
    {
        RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>());
        EXPECT_TRUE(RenderDevice::CreateDevice(nullptr));
        float positions[kVertices * 3];
        // Vertex i holds (100 + 3i, 101 + 3i, 102 + 3i), so vertex 3 is (109, 110, 111). These
        // numbers are far from the samples' small ones, which makes an untouched vertex easy to
        // tell. The normals use the same array.
        for (int i = 0; i < kVertices * 3; ++i)
            positions[i] = 100.0f + float(i);
        static const uint16_t indices[3] = {0, 1, 2};
        // The cache frees what it holds through the type's own delete, so objects come from its new.
        auto* mesh = static_cast<D3DMesh*>(GetMetaClassDescription<D3DMesh>()->New());
        const auto NewTexture = [] { return static_cast<ZarnTexture*>(GetMetaClassDescription<ZarnTexture>()->New()); };
        mesh->mName = "anim";
        EXPECT_TRUE(MeshBuilder::SetIndices(*mesh, indices, 3, false));
        EXPECT_TRUE(MeshBuilder::SetStream(*mesh, D3DMesh::kStreamPositions, positions, kVertices, 12, false));
        EXPECT_TRUE(MeshBuilder::SetStream(*mesh, D3DMesh::kStreamNormals, positions, kVertices, 12, false));
        MeshBuilder::AddTriangleSet(*mesh, 0, 1);
        mesh->mDiffuseTextureNames.AppendElement(String("a.d3dtx"));
        mesh->mDiffuseTextureNames.AppendElement(String("b.d3dtx"));
        // "wave" covers vertices 1 and 2, "tail" 4 and 5: animated are the first six.
        mesh->mVertexAnimations.AppendElement(D3DMesh::VertexAnimation{Symbol("wave"), 1, 2});
        mesh->mVertexAnimations.AppendElement(D3DMesh::VertexAnimation{Symbol("tail"), 4, 2});
        mesh->mAnimatedVertexCount = kVertices;
        mCache->AddCachedObject<ZarnTexture>(String("a.d3dtx"), NewTexture());
        mCache->AddCachedObject<ZarnTexture>(String("b.d3dtx"), NewTexture());
        // Cached but not among the mesh's texture names: it is there for an animated texture to
        // switch to.
        mCache->AddCachedObject<ZarnTexture>(String("c.d3dtx"), NewTexture());
        mMesh = Handle<D3DMesh>(mCache->AddCachedObject<D3DMesh>(String("anim.d3dmesh"), mesh));
        mObject = std::make_unique<RenderObject_Mesh>(nullptr, nullptr);
        mObject->SetMesh(mMesh);
        // After this call the two texture instances and the animated position and normal buffers
        // exist, and the tests use them without further preparation.
        mObject->PrepareToDraw();
    }
    ~RenderObjectMeshAnimation() override
    {
        // The order matters. Left to themselves the members would go in reverse order of
        // declaration, which frees the controllers and values before the object that was given
        // pointers to them. Here the object goes first and the values last, after the controllers
        // are killed.
        mObject.reset();
        mControllers.clear();
        PlaybackController::KillAll();
        mValues.clear();
    }

    template <class T>
    TestValue<T>& Value(const char* name, int kind, const T& value, float contribution = 1.0f)
    {
        auto owned = std::make_unique<TestValue<T>>(value, contribution);
        owned->mName = Symbol(name);
        owned->SetKind(kind);
        TestValue<T>& out = *owned;
        // The vector holds pointers, so the returned reference stays good when later values make
        // it grow.
        mValues.push_back(std::unique_ptr<AnimationValueInterfaceBase>(owned.release()));
        return out;
    }
    PlaybackController* Controller(int32_t priority = 0)
    {
        // The Ptr kept here lets a test pass the raw pointer to RemoveController later on.
        mControllers.push_back(Playing(priority));
        return mControllers.back().Get();
    }
    Vector3 Animated(ZarnVertexBuffer* buffer, int i)
    {
        Vector3 v;
        EXPECT_TRUE(buffer->Lock(0));
        // Positions and normals are both read as three packed floats, 12 bytes a vertex, so vertex
        // 4 starts at byte 48. The copy must be made before Unlock, while the locked pointer is
        // valid. Nothing checks i, which has to be below kVertices.
        std::memcpy(&v, buffer->mpLockedData + size_t(i) * 12u, 12);
        buffer->Unlock();
        return v;
    }
    RenderObject_Mesh::TextureInstance& Texture(int i) { return mObject->mTextureInstances[i]; }

    Handle<D3DMesh> mMesh;
    std::unique_ptr<RenderObject_Mesh> mObject;
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> mValues;
    std::vector<Ptr<PlaybackController>> mControllers;
};

TEST_F(RenderObjectMeshAnimation, FloatValuesMoveTheirMemberByTheirWeight)
{
    ASSERT_EQ(mObject->mTextureInstances.GetSize(), 2);
    struct Case {
        int mKind;
        float RenderObject_Mesh::TextureInstance::*mMember;
    };
    // Kinds 17 to 21 carry floats, and the kind alone decides which member of the instance is
    // written.
    const Case cases[] = {{17, &RenderObject_Mesh::TextureInstance::mXlateU},
                          {18, &RenderObject_Mesh::TextureInstance::mXlateV},
                          {19, &RenderObject_Mesh::TextureInstance::mScaleU},
                          {20, &RenderObject_Mesh::TextureInstance::mScaleV},
                          {21, &RenderObject_Mesh::TextureInstance::mRotate}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mKind);
        RenderObject_Mesh::TextureInstance& texture = Texture(1);
        // Starting from 0 lets the same expected numbers serve for the scales as well as for the
        // offsets and the rotation.
        texture.*c.mMember = 0.0f;
        PlaybackController* controller = Controller();
        ASSERT_TRUE(mObject->AddAnimatedTextureValue(controller, &Value("b.d3dtx", c.mKind, 8.0f, 0.25f)));
        mObject->UpdateAnimatedValues();
        // An update moves the member from where it stands towards the value by the contribution: 0
        // + (8 - 0) * 0.25 = 2, and the next one gives 2 + (8 - 2) * 0.25 = 3.5. The result
        // therefore depends on how many updates have run.
        EXPECT_FLOAT_EQ(texture.*c.mMember, 2.0f);
        mObject->UpdateAnimatedValues();
        EXPECT_FLOAT_EQ(texture.*c.mMember, 3.5f);
        // The other instance is not animated.
        EXPECT_EQ(Texture(0).mpMixers, nullptr);
        // Taken off so that the value of this case does not act in the next one.
        mObject->RemoveController(controller);
    }
    // At full weight the member takes the value at once.
    ASSERT_TRUE(mObject->AddAnimatedTextureValue(Controller(), &Value("b.d3dtx", 21, 45.0f)));
    mObject->UpdateAnimatedValues();
    // The last case left the rotation at 3.5, and 3.5 + (45 - 3.5) * 1 = 45.
    EXPECT_EQ(Texture(1).mRotate, 45.0f);
}

TEST_F(RenderObjectMeshAnimation, ATextureSwitchesAtHalfWeightAndVisibilityFollowsItsValue)
{
    const String first = Texture(0).mhTexture.GetObjectName();
    ASSERT_EQ(first, String("a.d3dtx"));
    PlaybackController* weak = Controller();
    // Textures are not blended: a contribution of 0.49 changes nothing, while 0.5 below switches.
    ASSERT_TRUE(mObject->AddAnimatedTextureValue(weak, &Value("a.d3dtx", 22, String("c.d3dtx"), 0.49f)));
    mObject->UpdateAnimatedValues();
    EXPECT_EQ(Texture(0).mhTexture.GetObjectName(), first);
    mObject->RemoveController(weak);
    // The name is given in capitals to show that the cached texture is found without regard to
    // case.
    ASSERT_TRUE(mObject->AddAnimatedTextureValue(Controller(), &Value("a.d3dtx", 22, String("C.D3DTX"), 0.5f)));
    mObject->UpdateAnimatedValues();
    EXPECT_TRUE(Texture(0).mhTexture.GetObjectName().EqualsNoCase("c.d3dtx"));
    // A name that does not load keeps the texture drawn.
    PlaybackController* missing = Controller(5);
    // The value for c.d3dtx is still attached at priority 0, so the missing name comes in above it
    // and at full contribution.
    ASSERT_TRUE(mObject->AddAnimatedTextureValue(missing, &Value("a.d3dtx", 22, String("none.d3dtx"))));
    mObject->UpdateAnimatedValues();
    EXPECT_TRUE(Texture(0).mhTexture.GetObjectName().EqualsNoCase("c.d3dtx"));
    mObject->RemoveController(missing);

    PlaybackController* hide = Controller();
    // The value states visibility and bHide its opposite, so false hides the texture.
    ASSERT_TRUE(mObject->AddAnimatedTextureValue(hide, &Value("b.d3dtx", 23, false)));
    mObject->UpdateAnimatedValues();
    EXPECT_TRUE(Texture(1).bHide);
    // Without a contribution the visibility stays as it is.
    mObject->RemoveController(hide);
    mObject->UpdateAnimatedValues();
    EXPECT_TRUE(Texture(1).bHide);
    // Removing the hiding value did not bring the texture back; it takes a value of true to show
    // it again.
    ASSERT_TRUE(mObject->AddAnimatedTextureValue(Controller(), &Value("b.d3dtx", 23, true)));
    mObject->UpdateAnimatedValues();
    EXPECT_FALSE(Texture(1).bHide);
}

TEST_F(RenderObjectMeshAnimation, ValuesThatFitNoMixerAreRefused)
{
    PlaybackController* controller = Controller();
    EXPECT_FALSE(mObject->AddAnimatedTextureValue(controller, &Value(nullptr, 17, 1.0f)));
    EXPECT_FALSE(mObject->AddAnimatedTextureValue(controller, &Value("nothing.d3dtx", 17, 1.0f)));
    // 24 and 16 lie just outside kinds 17 to 23, the ones the texture tests use.
    EXPECT_FALSE(mObject->AddAnimatedTextureValue(controller, &Value("a.d3dtx", 24, 1.0f)));
    EXPECT_FALSE(mObject->AddAnimatedTextureValue(controller, &Value("a.d3dtx", 16, 1.0f)));
    // None of the refused values has left mixers behind on the instance whose name they gave.
    EXPECT_EQ(Texture(0).mpMixers, nullptr);
    const auto sample = vertextest::Block(2, vertextest::Ramp);
    EXPECT_FALSE(mObject->AddAnimatedVertexValue(controller, &Value("nothing", 65, sample)));
    // The range exists, but 67 is neither 65, which goes to positions, nor 66, which goes to
    // normals.
    EXPECT_FALSE(mObject->AddAnimatedVertexValue(controller, &Value("wave", 67, sample)));

    // A mesh that cannot be had says so, once per value.
    RenderObject_Mesh unbound(nullptr, nullptr);
    unbound.SetMesh(Handle<D3DMesh>(String("gone.d3dmesh")));
    // Capturing starts after SetMesh, so only what the two calls below print is looked at.
    ConsoleCapture capture;
    EXPECT_FALSE(unbound.AddAnimatedTextureValue(controller, &Value("a.d3dtx", 17, 1.0f)));
    EXPECT_FALSE(unbound.AddAnimatedVertexValue(controller, &Value("wave", 65, sample)));
    std::vector<std::string> lines;
    for (const auto& line : capture.Lines()) {
        // Keeps the lines that begin with the class name, since other code may print about the
        // failed load too.
        if (line.text.rfind("RenderObject_Mesh::", 0) == 0)
            lines.push_back(line.text);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "RenderObject_Mesh::AddAnimatedTextureValue: Attempting to animate mesh \"gone.d3dmesh\", "
                         "but the mesh could not be loaded.",
                         "RenderObject_Mesh::AddAnimatedVertexValue: Attempting to animate mesh \"gone.d3dmesh\", "
                         "but the mesh could not be loaded."}));
}

TEST_F(RenderObjectMeshAnimation, VertexSamplesMixByPriorityIntoTheirRange)
{
    using vertextest::Block;
    ASSERT_NE(mObject->mpAnimatedPositions, nullptr);
    ASSERT_NE(mObject->mpAnimatedNormals, nullptr);
    // Nothing contributes: the mesh's own buffers are drawn.
    mObject->UpdateAnimatedValues();
    // These flags tell whether the last update wrote the animated buffer. They are separate, so a
    // mesh can have animated positions and its own normals.
    EXPECT_FALSE(mObject->mbPositionsAnimated);
    EXPECT_FALSE(mObject->mbNormalsAnimated);

    const auto ones = Block(2, [](int) { return Vector3(1, 1, 1); });
    const auto threes = Block(2, [](int) { return Vector3(3, 3, 3); });
    // Two controllers of equal priority at full weight give (1 + 3) / 2 = 2. The sample's first
    // vertex lands on mesh vertex 1, where "wave" starts.
    ASSERT_TRUE(mObject->AddAnimatedVertexValue(Controller(1), &Value("wave", 65, ones)));
    ASSERT_TRUE(mObject->AddAnimatedVertexValue(Controller(1), &Value("wave", 65, threes)));
    mObject->UpdateAnimatedValues();
    EXPECT_TRUE(mObject->mbPositionsAnimated);
    EXPECT_FALSE(mObject->mbNormalsAnimated);
    // Equal priority and weight average; vertices outside the range keep the mesh's.
    EXPECT_EQ(Animated(mObject->mpAnimatedPositions, 1), Vector3(2, 2, 2));
    EXPECT_EQ(Animated(mObject->mpAnimatedPositions, 2), Vector3(2, 2, 2));
    EXPECT_EQ(Animated(mObject->mpAnimatedPositions, 0), Vector3(100, 101, 102));
    EXPECT_EQ(Animated(mObject->mpAnimatedPositions, 3), Vector3(109, 110, 111));

    // A higher priority at full weight hides the rest.
    ASSERT_TRUE(mObject->AddAnimatedVertexValue(Controller(5), &Value("wave", 65, Block(2, [](int) {
                                                                          return Vector3(7, 7, 7);
                                                                      }))));
    // The two values at priority 1 are still attached; an average of the three would be 11 / 3,
    // not 7.
    mObject->UpdateAnimatedValues();
    EXPECT_EQ(Animated(mObject->mpAnimatedPositions, 1), Vector3(7, 7, 7));
}

TEST_F(RenderObjectMeshAnimation, ASampleWritesNoMoreThanItHoldsOrTheRangeAllows)
{
    using vertextest::Block;
    // "wave" is two vertices long: a one-vertex sample writes one, a five-vertex sample two.
    ASSERT_TRUE(mObject->AddAnimatedVertexValue(Controller(), &Value("wave", 66, Block<ZarnNormalSampleData>(1, [](int) {
                                                                         return Vector3(0, 0, 1);
                                                                     }))));
    // "tail" starts at vertex 4, so vertices 4 and 5 take samples 0 and 1. Samples 2 to 4 would
    // land beyond the six vertices of the buffer.
    ASSERT_TRUE(mObject->AddAnimatedVertexValue(Controller(), &Value("tail", 65, Block(5, [](int i) {
                                                                         return Vector3(float(i), 0, 0);
                                                                     }))));
    mObject->UpdateAnimatedValues();
    EXPECT_TRUE(mObject->mbNormalsAnimated);
    EXPECT_EQ(Animated(mObject->mpAnimatedNormals, 1), Vector3(0, 0, 1));
    EXPECT_EQ(Animated(mObject->mpAnimatedNormals, 2), Vector3(106, 107, 108));
    EXPECT_EQ(Animated(mObject->mpAnimatedPositions, 4), Vector3(0, 0, 0));
    EXPECT_EQ(Animated(mObject->mpAnimatedPositions, 5), Vector3(1, 0, 0));
    EXPECT_EQ(Animated(mObject->mpAnimatedPositions, 3), Vector3(109, 110, 111));
}

TEST_F(RenderObjectMeshAnimation, ARangeBeyondTheAnimatedVerticesIsCutToThem)
{
    // The ranges come from the mesh file.
    mMesh->mVertexAnimations[1].mStartIndex = kVertices - 1;
    mMesh->mVertexAnimations[1].mNumVertices = 100;
    // Two vertices from -3 on are -3 and -2, both before the buffer, so this value must write
    // nothing and vertex 0 keeps the mesh's position.
    mMesh->mVertexAnimations[0].mStartIndex = -3;
    ASSERT_TRUE(mObject->AddAnimatedVertexValue(Controller(), &Value("tail", 65, vertextest::Block(50, [](int) {
                                                                         return Vector3(9, 9, 9);
                                                                     }))));
    ASSERT_TRUE(mObject->AddAnimatedVertexValue(Controller(), &Value("wave", 65, vertextest::Block(50, [](int) {
                                                                         return Vector3(8, 8, 8);
                                                                     }))));
    mObject->UpdateAnimatedValues();
    EXPECT_EQ(Animated(mObject->mpAnimatedPositions, kVertices - 1), Vector3(9, 9, 9));
    EXPECT_EQ(Animated(mObject->mpAnimatedPositions, 0), Vector3(100, 101, 102));
    // The buffer has not grown to fit the longer range.
    EXPECT_EQ(mObject->mpAnimatedPositions->mNumVerts, kVertices);
}

} // namespace
} // namespace scenetest
