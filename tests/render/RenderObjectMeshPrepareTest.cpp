// The mesh render object bound to an agent: made only for renderable agents, steered by the
// agent's keys, the per-agent data it builds over a mesh, texture overrides, lighting groups,
// its draw mask and its constant alpha.
#include "MeshFixture.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectInstance.h"
#include "render/effects/ZarnEffectParameterInterface.h"
#include "render/lists/RenderList.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "render/shaders/D3DShader.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/NodePool.h"
#include "render/objects/RenderObject_Mesh.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using StringMap = RenderObject_Mesh::StringMap;

// The keys expected to have a callback on a renderable agent. A key the object starts to follow
// has to be added here, or nothing checks that it is registered once.
const char* const kKeys[] = {
    "D3D Mesh",           "Camera Facing",         "Camera Facing Type",       "Render Global Scale",
    "Render Axis Scale",  "Render Layer",          "Render Depth Test",        "Render Depth Write",
    "Render Vertex Shader", "Render Pixel Shader", "Render Texture Overrides", "Render LightMap Overrides",
    "Render Lighting Groups", "Render Constant Alpha", "Render Color Write",   "Render Force As Alpha",
    "Render Depth Test Function", "Render Share Skeleton With Agent", "Render Cull",
};

// Puts real meshes and textures behind the agents, so that keys travel the full way: SetKey stores
// a value, the property set calls back, and the mesh object changes.
class RenderObjectMeshPrepare : public MeshFixture {
protected:
    void SetUp() override
    {
        MeshFixture::SetUp();
        NodePool::Create();
        // Two textures over three sets: wood (sets 0 and 2, light map shade on set 0) and stone.
        D3DMesh quad;
        MakeQuad(quad);
        // The set added here follows the two from MakeQuad, so it has index 2, and it is the one
        // that shows stone. Later tests depend on that index.
        MeshBuilder::AddTriangleSet(quad, 0, 1).mhDiffuseMap = Handle<ZarnTexture>(String("stone.d3dtx"));
        ASSERT_TRUE(WriteMesh(quad, "quad.d3dmesh"));
        D3DMesh other;
        MakeQuad(other);
        other.mName = "other";
        // Cut down to one set, so the number of triangle set instances tells this mesh from the
        // quad with its three.
        other.mTriangleSets.Resize(1);
        ASSERT_TRUE(WriteMesh(other, "other.d3dmesh"));
        // Names such as "gone.d3dtx" and "missing.d3dtx" in the tests below are left out here, so
        // loading them fails.
        for (const char* name : {"wood.d3dtx", "stone.d3dtx", "shade.d3dtx", "cloth.d3dtx"}) {
            ZarnTexture texture;
            MakeCounting(texture, name);
            ASSERT_TRUE(Write(texture, name));
        }
        // This is the set that renderable agents inherit from. It has to be filled with the
        // defaults before an agent takes it as a parent and reads its keys.
        auto* module = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        RenderObject_Mesh::FillModuleDefaults(*module);
        mModule = Handle<PropertySet>(mCache->AddCachedObject<PropertySet>(String("module_renderable.prop"), module));
    }
    void TearDown() override
    {
        // Takes agents from the tail until the list is empty. The Ptr keeps the agent alive while
        // its nodes are detached and it is destroyed. This must come before the node pool goes.
        while (Agent* agent = Agent::GetAgentList().GetTail()) {
            Ptr<Agent> doomed(agent);
            doomed->DetachAllNodes();
            Agent::Destroy(doomed);
        }
        PropertySet::ProcessAllModified();
        // Lets go of the module set before the base class takes down what the set is cached in.
        mModule = Handle<PropertySet>();
        NodePool::Destroy();
        MeshFixture::TearDown();
    }

    // An agent whose runtime set descends from the module set (or from nothing), set up.
    Ptr<Agent> MakeAgent(const std::string& name, bool renderable = true)
    {
        Ptr<Agent> agent = Agent::Create(String(name.c_str()), nullptr);
        // The runtime set is cached under the agent's name with ".runtime" added, so agents in one
        // test need different names.
        auto* runtime = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        // The parent must be in place before SetupAgent, which looks at the ancestry of the
        // runtime set to decide whether the agent gets a mesh object at all.
        if (renderable)
            runtime->AddParent(mModule, false);
        agent->mhProps =
            Handle<PropertySet>(mCache->AddCachedObject<PropertySet>(String((name + ".runtime").c_str()), runtime));
        RenderObject_Mesh::SetupAgent(*agent, mModule);
        return agent;
    }
    template <class T>
    static void SetKey(Agent& agent, const char* key, const T& value)
    {
        // The type of the value is stored with the key, which is why callers spell out int32_t or
        // String. A callback runs when ProcessAllModified delivers the change, so calling it here
        // lets tests check the result on the next line.
        agent.GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }
    // A renderable agent showing the quad, prepared.
    RenderObject_Mesh& PreparedQuad(Ptr<Agent>& agent, const char* name = "quad agent")
    {
        // The agent goes into the caller's Ptr, which must stay alive as long as the returned
        // reference is used.
        agent = MakeAgent(name);
        SetKey(*agent, "D3D Mesh", Handle<D3DMesh>(String("quad.d3dmesh")));
        RenderObject_Mesh* object = RenderObject_Mesh::GetFromAgent(agent.Get());
        object->PrepareToDraw();
        return *object;
    }
    static std::vector<std::string> Drawn(RenderObject_Mesh& object)
    {
        std::vector<std::string> out;
        // Lists the texture instances in their own order. A hidden one is reported as "hidden"
        // whatever texture it still refers to.
        for (const RenderObject_Mesh::TextureInstance& instance : object.mTextureInstances)
            out.push_back(instance.bHide ? "hidden" : instance.mhTexture.GetObjectName().c_str());
        return out;
    }

    Handle<PropertySet> mModule;
};

TEST_F(RenderObjectMeshPrepare, OnlyARenderableAgentGetsOneObjectFollowingEachKeyOnce)
{
    // Its runtime set has no parent, so SetupAgent finds no link to the module set and makes no
    // object.
    Ptr<Agent> plain = MakeAgent("plain", false);
    EXPECT_EQ(RenderObject_Mesh::GetFromAgent(plain.Get()), nullptr);

    Ptr<Agent> agent = MakeAgent("box");
    RenderObject_Mesh* object = RenderObject_Mesh::GetFromAgent(agent.Get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->mpAgent, agent.Get());
    // A count of 2 would mean a handler that runs twice for one change, and 0 a key that is
    // ignored.
    for (const char* key : kKeys)
        EXPECT_EQ(agent->GetRuntimeProps()->GetKeyCallbackCount(Symbol(key)), 1) << key;
    // The values of an object without a mesh: -1 stands for no mesh prepared and, for the constant
    // alpha, for none set. An alpha of 0 could not serve, as it is a real value.
    EXPECT_EQ(object->mRenderMeshID, -1);
    EXPECT_EQ(object->mConstantAlpha, -1.0f);
    EXPECT_EQ(object->mZFunc.mZTestType, 3);
    EXPECT_TRUE(object->mbDraw && object->mbZTest && object->mbZWrite && object->mbColorWrite && object->mbCulling);
    EXPECT_FALSE(object->mbForceAsAlpha || object->mbPreparedToDraw || object->mbShareSkeleton);
    EXPECT_TRUE(object->mhD3DMesh.IsEmpty());
    EXPECT_EQ(object->GetCurrentAlphaBuffer(), nullptr);
    // Without a mesh there are no sets to draw, so no pass bit is set.
    EXPECT_EQ(object->GetDrawMask(), 0u);
}

TEST_F(RenderObjectMeshPrepare, EachKeyChangesItsOwnSetting)
{
    Ptr<Agent> agent = MakeAgent("box");
    RenderObject_Mesh& o = *RenderObject_Mesh::GetFromAgent(agent.Get());
    SetKey(*agent, "Camera Facing", true);
    SetKey(*agent, "Camera Facing Type", CameraFacingTypes{2});
    SetKey(*agent, "Render Global Scale", 2.0f);
    SetKey(*agent, "Render Axis Scale", Vector3(1, 2, 3));
    SetKey(*agent, "Render Layer", int32_t(4));
    SetKey(*agent, "Render Depth Test", false);
    SetKey(*agent, "Render Depth Write", false);
    SetKey(*agent, "Render Color Write", false);
    SetKey(*agent, "Render Force As Alpha", true);
    SetKey(*agent, "Render Depth Test Function", ZTestFunction{7});
    SetKey(*agent, "Render Cull", false);
    SetKey(*agent, "Render Share Skeleton With Agent", String("hero"));
    EXPECT_TRUE(o.mbCameraFacing);
    EXPECT_EQ(o.mCamFacingType.mCameraFacingType, 2);
    // The global and axis scales are kept apart and multiplied on request: 2 * (1, 2, 3) = (2, 4,
    // 6).
    EXPECT_EQ(o.GetScale(), Vector3(2, 4, 6));
    EXPECT_EQ(o.mRenderLayer, 4);
    EXPECT_FALSE(o.mbZTest || o.mbZWrite || o.mbColorWrite || o.mbCulling);
    EXPECT_TRUE(o.mbForceAsAlpha);
    EXPECT_EQ(o.mZFunc.mZTestType, 7);
    EXPECT_TRUE(o.mbShareSkeleton);
    EXPECT_EQ(o.mSharedSkeletonAgentName, String("hero"));
    // The name doubles as the switch: an empty string turns skeleton sharing off and clears the
    // stored name.
    SetKey(*agent, "Render Share Skeleton With Agent", String());
    EXPECT_FALSE(o.mbShareSkeleton);
    EXPECT_TRUE(o.mSharedSkeletonAgentName.Empty());
    // A value of another type is not read as the key's.
    SetKey(*agent, "Render Global Scale", int32_t(9));
    EXPECT_EQ(o.mObjectScale, 2.0f);
}

TEST_F(RenderObjectMeshPrepare, PreparingBuildsTheInstancesOverTheMeshAndAppliesTheKeys)
{
    Ptr<Agent> agent = MakeAgent("box");
    // Set while there is no mesh and so no texture instance to take the group. The value has to be
    // picked up later, when Prepare builds the instances.
    SetKey(*agent, "Render Lighting Groups", StringMap{{String("stone.d3dtx"), String("cave")}});
    SetKey(*agent, "D3D Mesh", Handle<D3DMesh>(String("quad.d3dmesh")));
    RenderObject_Mesh& o = *RenderObject_Mesh::GetFromAgent(agent.Get());
    // The triangle set instances exist as soon as the mesh key arrives, while the texture
    // instances wait for Prepare.
    EXPECT_EQ(o.mTriangleSetInstances.GetSize(), 3);
    EXPECT_FALSE(o.IsPreparedToDraw());
    EXPECT_EQ(o.mTextureInstances.GetSize(), 0);

    o.Prepare();
    ASSERT_TRUE(o.IsPreparedToDraw());
    // Three sets with two different diffuse textures give two instances, so sets with the same
    // texture share one. Stone has index 0 and wood index 1, which the other tests rely on.
    EXPECT_EQ(Drawn(o), (std::vector<std::string>{"stone.d3dtx", "wood.d3dtx"}));
    ASSERT_EQ(o.mLightMapTextureInstances.GetSize(), 1);
    EXPECT_EQ(o.mLightMapTextureInstances[0].mhTexture.GetObjectName(), String("shade.d3dtx"));
    EXPECT_EQ(o.mTextureInstances[0].mLightingGroup, String("cave"));
    EXPECT_EQ(o.mTextureInstances[1].mLightingGroup, String("default"));
    // The object remembers the mesh's render id at prepare time. Being prepared means that the two
    // still agree, so a new id on the mesh is enough to make the object out of date.
    EXPECT_EQ(o.mRenderMeshID, o.mhD3DMesh->mRenderID);
    // Prepare may lock the mesh while it reads it but must release the lock again.
    EXPECT_EQ(o.mhD3DMesh.GetHandleObjectInfo()->GetLockCount(), 0);
    StringMap groups;
    o.GetLightingGroups(groups);
    EXPECT_EQ(groups, (StringMap{{String("stone.d3dtx"), String("cave")}, {String("wood.d3dtx"), String("default")}}));

    // A rebuilt mesh asks for another prepare, which keeps the per-agent textures.
    o.mTextureInstances[1].mXlateU = 0.25f;
    o.mhD3DMesh->NewRenderID();
    EXPECT_FALSE(o.IsPreparedToDraw());
    o.PrepareToDraw();
    EXPECT_TRUE(o.IsPreparedToDraw());
    EXPECT_EQ(o.mTextureInstances[1].mXlateU, 0.25f);
    EXPECT_EQ(o.mTextureInstances[0].mLightingGroup, String("cave"));

    // Nothing happens while the object does not draw.
    o.mhD3DMesh->NewRenderID();
    // The new render id has made the object out of date, and with drawing off Prepare returns
    // without bringing it up to date.
    o.mbDraw = false;
    o.Prepare();
    EXPECT_FALSE(o.IsPreparedToDraw());
}

TEST_F(RenderObjectMeshPrepare, TheSameMeshKeepsEverythingAndAnotherStartsOver)
{
    Ptr<Agent> agent;
    RenderObject_Mesh& o = PreparedQuad(agent);
    SetKey(*agent, "Render Texture Overrides", StringMap{{String("wood.d3dtx"), String("cloth.d3dtx")}});
    SetKey(*agent, "Render Constant Alpha", 0.5f);
    ASSERT_NE(o.GetCurrentAlphaBuffer(), nullptr);

    // Assigning the mesh that is already shown must not count as a change, or the alpha buffer and
    // the override would be lost.
    SetKey(*agent, "D3D Mesh", Handle<D3DMesh>(String("quad.d3dmesh")));
    EXPECT_TRUE(o.IsPreparedToDraw());
    EXPECT_NE(o.GetCurrentAlphaBuffer(), nullptr);
    EXPECT_EQ(Drawn(o), (std::vector<std::string>{"stone.d3dtx", "cloth.d3dtx"}));

    // A different mesh discards the alpha buffers and the texture instances, which belong to the
    // old vertices and textures. The new mesh's single set gets its instance at once, and the mesh
    // pointer stays null until the next prepare.
    SetKey(*agent, "D3D Mesh", Handle<D3DMesh>(String("other.d3dmesh")));
    EXPECT_FALSE(o.IsPreparedToDraw());
    EXPECT_EQ(o.GetCurrentAlphaBuffer(), nullptr);
    EXPECT_EQ(o.mTextureInstances.GetSize(), 0);
    EXPECT_EQ(o.mTriangleSetInstances.GetSize(), 1);
    EXPECT_EQ(o.mpD3DMesh, nullptr);

    // No such file was written, so the load fails. The object must drop what it had from the
    // previous mesh and draw in no pass.
    SetKey(*agent, "D3D Mesh", Handle<D3DMesh>(String("missing.d3dmesh")));
    o.PrepareToDraw();
    EXPECT_FALSE(o.IsPreparedToDraw());
    EXPECT_EQ(o.mTriangleSetInstances.GetSize(), 0);
    EXPECT_EQ(o.GetDrawMask(), 0u);
}

TEST_F(RenderObjectMeshPrepare, ATextureThatDoesNotLoadIsToldOnceAndDrawnWithout)
{
    D3DMesh broken;
    MakeQuad(broken);
    // The log messages quote this name and not the file name.
    broken.mName = "broken";
    broken.mTriangleSets[0].mhDiffuseMap = Handle<ZarnTexture>(String("missing.d3dtx"));
    broken.mTriangleSets[1].mhBumpMap = Handle<ZarnTexture>(String("nobump.d3dtx"));
    ASSERT_TRUE(WriteMesh(broken, "broken.d3dmesh"));
    Ptr<Agent> agent = MakeAgent("box");
    SetKey(*agent, "D3D Mesh", Handle<D3DMesh>(String("broken.d3dmesh")));
    RenderObject_Mesh& o = *RenderObject_Mesh::GetFromAgent(agent.Get());
    o.PrepareToDraw();
    // Missing textures do not stop the prepare: the mesh still counts as ready to draw.
    EXPECT_TRUE(o.IsPreparedToDraw());
    EXPECT_EQ(RenderLines("Mesh: \"broken\" failed to load diffuse map \"missing.d3dtx\"."), 1u);
    EXPECT_EQ(RenderLines("Mesh: \"broken\" failed to load bump map \"nobump.d3dtx\"."), 1u);
    // The new render id forces a second full prepare over the same missing textures. The count
    // stays at 1, so the failure is not logged again each time the mesh is prepared.
    o.mhD3DMesh->NewRenderID();
    o.PrepareToDraw();
    EXPECT_EQ(RenderLines("failed to load diffuse map"), 1u);
}

TEST_F(RenderObjectMeshPrepare, OverridesMatchWithoutCaseInKeyOrderAndStartFromTheMeshEachTime)
{
    // In the chained case wood becomes cloth and the later entry turns that cloth into shade. In
    // the case of one instance per entry, stone first becomes wood, so two instances match
    // "wood.d3dtx", and the second entry changes just the first of them, giving cloth and wood.
    const struct {
        const char* mCase;
        StringMap mOverrides;
        std::vector<std::string> mDrawn;
    } cases[] = {
        {"none", {}, {"stone.d3dtx", "wood.d3dtx"}},
        {"any case", {{String("WOOD.D3DTX"), String("cloth.d3dtx")}}, {"stone.d3dtx", "cloth.d3dtx"}},
        {"empty hides", {{String("stone.d3dtx"), String()}}, {"hidden", "wood.d3dtx"}},
        // Keys in byte order: "WOOD" before "cloth", so the second applies to what the first made.
        {"chained", {{String("WOOD.d3dtx"), String("cloth.d3dtx")}, {String("cloth.d3dtx"), String("shade.d3dtx")}},
         {"stone.d3dtx", "shade.d3dtx"}},
        {"not chained backwards",
         {{String("cloth.d3dtx"), String("shade.d3dtx")}, {String("wood.d3dtx"), String("cloth.d3dtx")}},
         {"stone.d3dtx", "cloth.d3dtx"}},
        {"one instance per entry", {{String("stone.d3dtx"), String("wood.d3dtx")}, {String("wood.d3dtx"), String("cloth.d3dtx")}},
         {"cloth.d3dtx", "wood.d3dtx"}},
        {"missing texture kept", {{String("wood.d3dtx"), String("gone.d3dtx")}}, {"stone.d3dtx", "wood.d3dtx"}},
        {"no match", {{String("brick.d3dtx"), String("cloth.d3dtx")}}, {"stone.d3dtx", "wood.d3dtx"}},
    };
    Ptr<Agent> agent;
    RenderObject_Mesh& o = PreparedQuad(agent);
    for (const auto& c : cases) {
        // One object runs through the cases in turn. Each new map is applied to the mesh's own
        // textures and not to the previous result, so "hidden" or "cloth" does not carry over to
        // the next case.
        SetKey(*agent, "Render Texture Overrides", c.mOverrides);
        EXPECT_EQ(Drawn(o), c.mDrawn) << c.mCase;
    }
    // The light map list has a key of its own and ignores case in the same way: "Shade" matches
    // "shade".
    SetKey(*agent, "Render LightMap Overrides", StringMap{{String("Shade.d3dtx"), String("cloth.d3dtx")}});
    EXPECT_EQ(o.mLightMapTextureInstances[0].mhTexture.GetObjectName(), String("cloth.d3dtx"));
}

TEST_F(RenderObjectMeshPrepare, LightingGroupsMatchTheTextureNameExactly)
{
    Ptr<Agent> agent;
    RenderObject_Mesh& o = PreparedQuad(agent);
    // Unlike the overrides, the group lookup respects case, so "WOOD.d3dtx" does not reach the
    // wood instance and that one stays in "default".
    SetKey(*agent, "Render Lighting Groups",
           StringMap{{String("WOOD.d3dtx"), String("loud")}, {String("stone.d3dtx"), String("cave")}});
    EXPECT_EQ(o.mTextureInstances[0].mLightingGroup, String("cave"));
    EXPECT_EQ(o.mTextureInstances[1].mLightingGroup, String("default"));
    // An empty map must undo earlier groups and not merely add nothing.
    SetKey(*agent, "Render Lighting Groups", StringMap{});
    EXPECT_EQ(o.mTextureInstances[0].mLightingGroup, String("default"));
}

TEST_F(RenderObjectMeshPrepare, TheVertexShaderKeyChangesTheSharedMeshAndThePixelShaderKeyNothing)
{
    Ptr<Agent> first, second;
    RenderObject_Mesh& a = PreparedQuad(first, "first");
    RenderObject_Mesh& b = PreparedQuad(second, "second");
    // The rest of the test depends on both agents holding the same mesh object, not two copies.
    ASSERT_EQ(a.mhD3DMesh.GetObject(), b.mhD3DMesh.GetObject());
    const D3DMesh& mesh = *a.mhD3DMesh;
    const Symbol before = mesh.mTriangleSets[0].mVertexShaderName;
    SetKey(*first, "Render Pixel Shader", String("SomePixels"));
    EXPECT_EQ(mesh.mTriangleSets[0].mVertexShaderName, before);
    // The name is written into the triangle sets of the mesh itself, so setting the key on the
    // first agent changes what the second agent draws. A caller must not expect the key to stay
    // local to one agent.
    SetKey(*first, "Render Vertex Shader", String("SomeProgram"));
    for (const D3DMesh::TriangleSet& set : b.mhD3DMesh->mTriangleSets)
        EXPECT_EQ(set.mVertexShaderName, Symbol("SomeProgram"));
}

TEST_F(RenderObjectMeshPrepare, TheDrawMaskTellsWhichPassesTheSetsDrawIn)
{
    // Bit 0 stands for pass 0 and bit 1 for pass 1. With one alpha set among opaque ones both
    // passes have work, 1 | 2 = 3. Forced or constant alpha moves the whole object to pass 1,
    // which leaves 2.
    const struct {
        const char* mCase;
        bool mForce;
        int mAlphaSet;  // -1: none
        float mConstantAlpha;
        uint32_t mMask;
    } cases[] = {
        {"opaque", false, -1, -1.0f, 1u},
        {"one alpha set", false, 2, -1.0f, 3u},
        {"forced", true, -1, -1.0f, 2u},
        {"constant alpha", false, -1, 0.5f, 2u},
    };
    for (const auto& c : cases) {
        Ptr<Agent> agent;
        RenderObject_Mesh& o = PreparedQuad(agent, c.mCase);
        D3DMesh& mesh = *o.mhD3DMesh;
        // The agents of the different cases share this mesh, and earlier cases change its modes,
        // so they are put back to normal before the case sets its own.
        for (D3DMesh::TriangleSet& set : mesh.mTriangleSets)
            set.mAlphaMode = RenderDevice::kBlendNormal;
        if (c.mAlphaSet >= 0)
            mesh.mTriangleSets[c.mAlphaSet].mAlphaMode = RenderDevice::kBlendAlpha;
        SetKey(*agent, "Render Force As Alpha", c.mForce);
        SetKey(*agent, "Render Constant Alpha", c.mConstantAlpha);
        EXPECT_EQ(o.GetDrawMask(), c.mMask) << c.mCase;
        // Takes the mesh off this agent before the next case prepares another one.
        SetKey(*agent, "D3D Mesh", Handle<D3DMesh>());
    }
}

TEST_F(RenderObjectMeshPrepare, ConstantAlphaWritesTheOtherBufferOncePerValue)
{
    Ptr<Agent> agent;
    RenderObject_Mesh& o = PreparedQuad(agent);
    D3DMesh& mesh = *o.mhD3DMesh;
    // One mode for each of the three sets, each with a different alpha counterpart, so that a
    // wrong mapping shows.
    const int32_t modes[] = {RenderDevice::kBlendNormal, RenderDevice::kBlendAlphaTest, RenderDevice::kBlendAdd};
    for (int i = 0; i < 3; ++i)
        mesh.mTriangleSets[i].mAlphaMode = modes[i];
    const auto alphas = [](const ZarnVertexBuffer* buffer) {
        std::vector<float> out(size_t(buffer->mNumVerts));
        // The buffer holds one 4-byte float per vertex, so the byte count is the number of
        // vertices times 4.
        std::memcpy(out.data(), Held(buffer->GetD3DVertexBuffer()).data(), out.size() * 4);
        return out;
    };

    // A negative value means no constant alpha, so no buffers are made for it.
    SetKey(*agent, "Render Constant Alpha", -0.5f);
    EXPECT_EQ(o.GetCurrentAlphaBuffer(), nullptr);
    SetKey(*agent, "Render Constant Alpha", 0.5f);
    ASSERT_NE(o.GetCurrentAlphaBuffer(), nullptr);
    // The two buffers take turns: the new value goes into the one not in use, and that one then
    // becomes current. Buffer 0 therefore still holds the initial 1.0 and buffer 1 holds 0.5 for
    // the quad's four vertices.
    EXPECT_EQ(o.mCurrentAlphaBuffer, 1);
    EXPECT_EQ(alphas(o.mpAlphaBuffers[0]), std::vector<float>(4, 1.0f));
    EXPECT_EQ(alphas(o.mpAlphaBuffers[1]), std::vector<float>(4, 0.5f));
    // The object needs blending now, so the modes change to their alpha versions, and they do so
    // in the shared mesh.
    EXPECT_EQ(mesh.mTriangleSets[0].mAlphaMode, RenderDevice::kBlendAlpha);
    EXPECT_EQ(mesh.mTriangleSets[1].mAlphaMode, RenderDevice::kBlendAlphaAlphaTest);
    EXPECT_EQ(mesh.mTriangleSets[2].mAlphaMode, RenderDevice::kBlendAlphaAdd);

    // The value is already in force. If it were written again, the current index would flip back
    // to 0.
    o.SetConstantAlpha(0.5f);
    EXPECT_EQ(o.mCurrentAlphaBuffer, 1);
    // A new value flips to buffer 0 and leaves the 0.5 in buffer 1 untouched.
    SetKey(*agent, "Render Constant Alpha", 1.0f);
    EXPECT_EQ(o.mCurrentAlphaBuffer, 0);
    EXPECT_EQ(alphas(o.GetCurrentAlphaBuffer()), std::vector<float>(4, 1.0f));
    EXPECT_EQ(alphas(o.mpAlphaBuffers[1]), std::vector<float>(4, 0.5f));
    // Returning to an alpha of 1.0 does not make the object opaque again: it is still drawn in
    // pass 1 alone.
    EXPECT_EQ(o.GetDrawMask(), 2u);
}

TEST_F(RenderObjectMeshPrepare, AlphaIsAveragedAndPaintedInTheCurrentBufferElseInTheMesh)
{
    Ptr<Agent> agent;
    RenderObject_Mesh& o = PreparedQuad(agent);
    D3DMesh& mesh = *o.mhD3DMesh;
    // Without buffers of its own the object paints the shared mesh.
    o.AdjustAlphaAroundPoint(Vector3(0, 0, 0), 1.0f, -1.0f);
    EXPECT_EQ(mesh.GetVertexAlpha(0), 0.0f);
    EXPECT_EQ(o.GetAverageAlpha(), 0.75f);

    // The new buffers start at 1 and do not copy the painted vertex from the mesh, so the average
    // jumps from 0.75 back to 1.
    o.CreateAlphaBuffers();
    EXPECT_EQ(o.GetAverageAlpha(), 1.0f);
    // Vertex 2 drops to 0.5 in the current buffer, which gives (3 + 0.5) / 4. Painting changes the
    // buffer in place and does not swap it, and the mesh keeps its own alpha of 1.
    o.AdjustAlphaAroundPoint(Vector3(1, 1, 0), 1.0f, -0.5f);
    EXPECT_EQ(o.mCurrentAlphaBuffer, 0);
    EXPECT_EQ(o.GetAverageAlpha(), 3.5f / 4.0f);
    EXPECT_EQ(mesh.GetVertexAlpha(2), 1.0f);

    SetKey(*agent, "D3D Mesh", Handle<D3DMesh>());
    EXPECT_EQ(o.GetAverageAlpha(), 1.0f);
    // With neither a mesh nor buffers there is nothing to paint. The call has no result to check
    // and simply must return.
    o.AdjustAlphaAroundPoint(Vector3(0, 0, 0), 1.0f, -1.0f);
}

// One pass, no parameters.
class OnePassEffect : public ZarnEffect {
public:
    // The least an effect needs to be queued and flushed: setters that succeed, one pass, and no
    // parameters in the mask.
    OnePassEffect() : ZarnEffect(String("queue test")) {}
    bool SetFloatParameter(int, float) override { return true; }
    bool SetVectorParameter(int, const float*) override { return true; }
    bool SetMatrixParameter(int, const Matrix4&) override { return true; }
    bool SetMatrixArrayParameter(int, uint32_t, const Matrix4*) override { return true; }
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
};

TEST_F(RenderObjectMeshPrepare, TheEffectPathQueuesOneItemPerSetOfThePassWithItsStates)
{
    // Short names for the item flags, to keep the table below readable.
    constexpr uint8_t Z = RenderList::kFlagZEnable, W = RenderList::kFlagZWrite, M = RenderList::kFlagMirrored,
                      N = RenderList::kFlagNoCull;
    const struct {
        const char* mCase;
        int32_t mPass;
        // A plain function pointer, so the lambdas cannot capture and have to work through the
        // object and the set they are given.
        void (*mpSetUp)(RenderObject_Mesh& o, D3DMesh::TriangleSet& set);
        bool mQueued;
        uint8_t mFlags;
    } cases[] = {
        {"opaque in pass 0", 0, [](RenderObject_Mesh&, D3DMesh::TriangleSet&) {}, true, Z | W},
        {"opaque not in pass 1", 1, [](RenderObject_Mesh&, D3DMesh::TriangleSet&) {}, false, 0},
        {"forced alpha not in pass 0", 0, [](RenderObject_Mesh& o, D3DMesh::TriangleSet&) { o.mbForceAsAlpha = true; },
         false, 0},
        {"forced alpha in pass 1", 1, [](RenderObject_Mesh& o, D3DMesh::TriangleSet&) { o.mbForceAsAlpha = true; }, true,
         Z | W},
        {"glowing alpha writes no depth", 1,
         [](RenderObject_Mesh& o, D3DMesh::TriangleSet& set) {
             // Forcing alpha makes the set part of pass 1, and the glow then drops the depth write
             // while the depth test stays on. The case above it, without glow, keeps both.
             o.mbForceAsAlpha = true;
             set.mGlowIntensity = 0.5f;
         },
         true, Z},
        {"hidden", 0, [](RenderObject_Mesh& o, D3DMesh::TriangleSet&) { o.mTextureInstances[0].bHide = true; }, false,
         0},
        {"one negative axis mirrors", 0,
         [](RenderObject_Mesh& o, D3DMesh::TriangleSet&) { o.mAxisScale = Vector3(-1, 1, 1); }, true, Z | W | M},
        {"two do not", 0,
         [](RenderObject_Mesh& o, D3DMesh::TriangleSet&) {
             // Each negative factor turns the winding once. The object mirrors x and the texture
             // instance mirrors y, so the two cancel and the mirrored flag must stay off.
             o.mAxisScale = Vector3(-1, 1, 1);
             o.mTextureInstances[0].mShaderScale = Vector3(1, -1, 1);
         },
         true, Z | W},
        {"double-sided", 0, [](RenderObject_Mesh&, D3DMesh::TriangleSet& set) { set.mbDoubleSided = true; }, true,
         Z | W | N},
        {"no depth", 0,
         [](RenderObject_Mesh& o, D3DMesh::TriangleSet&) { o.mbZTest = o.mbZWrite = false; }, true, 0},
    };
    // This fixture does not set up the item pool, so the test makes it here and frees it at the
    // end.
    RenderItemPool::Init(RenderItemPool::kDefaultItemCount);
    OnePassEffect effect;
    ZarnEffectInstance instance;
    instance.mpEffect = &effect;
    for (const auto& c : cases) {
        Ptr<Agent> agent;
        RenderObject_Mesh& o = PreparedQuad(agent, c.mCase);
        // Set 2 uses the stone texture, the object's first texture instance.
        D3DMesh::TriangleSet& set = o.mhD3DMesh->mTriangleSets[2];
        // The mesh is shared by the cases: each starts from the same material.
        set.mAlphaMode = RenderDevice::kBlendNormal;
        set.mbDoubleSided = false;
        set.mGlowIntensity = 0.0f;
        // Points the shared mesh at an effect instance local to this test, so it is cleared again
        // after the flush.
        set.mpEffect = &instance;
        c.mpSetUp(o, set);
        ZarnEffectRenderContext context;
        // The set and its instance must have the same index, because the instance carries the
        // parameters for exactly that set.
        EXPECT_EQ(o.QueueTriangleSet(c.mPass, context, set, o.mTriangleSetInstances[2]), c.mQueued) << c.mCase;
        EXPECT_EQ(RenderList::GetQueuedCount(), c.mQueued ? 1u : 0u) << c.mCase;
        RenderList::Item* item = nullptr;
        RenderItemPool::ForEachItem([&](RenderList::Item& i) {
            // Free items carry the guard word, so an item without it is the one just queued. The
            // walk covers the whole pool, free items included.
            if (i.mGuard != RenderItemPool::kGuardWord)
                item = &i;
        });
        if (c.mQueued && item != nullptr) {
            EXPECT_EQ(item->mFlags, c.mFlags) << c.mCase;
            EXPECT_EQ(item->mpEffect, &instance);
            EXPECT_EQ(item->mpTriangleSet, &set);
            EXPECT_EQ(item->mpParameters, &o.mTriangleSetInstances[2].mParameters);
            // The default depth function of the object, passed on to the item unchanged.
            EXPECT_EQ(item->mZFunc, 3);
            EXPECT_EQ(item->mhMesh.GetHandleObjectInfo(), o.mhD3DMesh.GetHandleObjectInfo());
            // With no alpha buffer of its own the object hands over the device layer's shared unit
            // weight stream instead of leaving stream 5 empty.
            EXPECT_EQ(item->mpStream5, RenderDevice::GetUnitWeightStream());
        }
        // Empties the queue before the set, its parameters and the effect change, as the item
        // points at them. The next case then starts from a count of zero.
        RenderList::Flush(1);
        set.mpEffect = nullptr;
        SetKey(*agent, "D3D Mesh", Handle<D3DMesh>());
    }
    // A current alpha buffer is the item's vertex alpha.
    Ptr<Agent> agent;
    RenderObject_Mesh& o = PreparedQuad(agent, "alpha");
    D3DMesh::TriangleSet& set = o.mhD3DMesh->mTriangleSets[2];
    set.mpEffect = &instance;
    // The constant alpha also makes the set blended, so it is queued for pass 1 here and not for
    // pass 0.
    SetKey(*agent, "Render Constant Alpha", 0.5f);
    ZarnEffectRenderContext context;
    ASSERT_TRUE(o.QueueTriangleSet(1, context, set, o.mTriangleSetInstances[2]));
    RenderItemPool::ForEachItem([&](RenderList::Item& i) {
        if (i.mGuard != RenderItemPool::kGuardWord) {
            EXPECT_EQ(i.mpStream5, o.GetCurrentAlphaBuffer());
        }
    });
    RenderList::Flush(1);
    set.mpEffect = nullptr;
    RenderItemPool::FreeAll();
}

TEST_F(RenderObjectMeshPrepare, AVertexAnimatedSetDrawsTheAnimatedBuffersOnlyInAFrameThatWroteThem)
{
    // As in the test before, the pool has to exist before an item can be queued, and it is freed
    // at the end.
    RenderItemPool::Init(RenderItemPool::kDefaultItemCount);
    OnePassEffect effect;
    ZarnEffectInstance instance;
    instance.mpEffect = &effect;
    Ptr<Agent> agent;
    RenderObject_Mesh& o = PreparedQuad(agent);
    D3DMesh::TriangleSet& set = o.mhD3DMesh->mTriangleSets[2];
    set.mpEffect = &instance;
    auto* positions = new ZarnVertexBuffer;
    auto* normals = new ZarnVertexBuffer;
    // Four vertices to match the quad, with 12 bytes each for three floats.
    ASSERT_TRUE(positions->Create(4, 12, 1, 1));
    ASSERT_TRUE(normals->Create(4, 12, 1, 1));
    o.mpAnimatedPositions = positions;
    o.mpAnimatedNormals = normals;
    // A stream is replaced when the set is marked as vertex animated and this frame wrote that
    // buffer. Positions and normals are decided separately, and the last row shows that written
    // buffers are ignored for a set without the mark.
    const struct {
        bool mbVertexAnimation, mbPositions, mbNormals;
        ZarnVertexBuffer *mpStream0, *mpStream2;
    } cases[] = {
        {true, true, true, positions, normals},
        {true, true, false, positions, nullptr},
        {true, false, true, nullptr, normals},
        {true, false, false, nullptr, nullptr},
        {false, true, true, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        set.mbVertexAnimation = c.mbVertexAnimation;
        o.mbPositionsAnimated = c.mbPositions;
        o.mbNormalsAnimated = c.mbNormals;
        ZarnEffectRenderContext context;
        ASSERT_TRUE(o.QueueTriangleSet(0, context, set, o.mTriangleSetInstances[2]));
        int found = 0;
        RenderItemPool::ForEachItem([&](RenderList::Item& i) {
            if (i.mGuard == RenderItemPool::kGuardWord)
                return;
            // Counted because the checks sit inside the callback: with no item in use they would
            // not run, and the case would pass unnoticed.
            ++found;
            EXPECT_EQ(i.mpStream0Override, c.mpStream0);
            EXPECT_EQ(i.mpStream2Override, c.mpStream2);
        });
        EXPECT_EQ(found, 1);
        // Returns the item to the pool, so the next case again finds exactly one in use.
        RenderList::Flush(0);
    }
    // The mesh must not keep a pointer to the local effect instance, and the animation mark goes
    // back to off with it.
    set.mpEffect = nullptr;
    set.mbVertexAnimation = false;
    RenderItemPool::FreeAll();
}

} // namespace
