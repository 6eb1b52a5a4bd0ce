// The shader script functions as a game script calls them, over an agent whose mesh render object
// draws a mesh of three texture names (wood, iron, wood again) and three numbered light maps
// ("Room_000" to "Room_002"). Missing agents, meshes and textures change nothing and report no
// script error.
#include "foundation/DeferredRemovals.h"
#include "SceneFixture.h"

#include "foundation/Map.h"
#include "foundation/Set.h"
#include "meta/MetaContainerTypes.h"
#include "render/mesh/D3DMesh.h"
#include "render/textures/ZarnTexture.h"
#include "scene/Node.h"
#include "render/objects/RenderObject_Mesh.h"

#include <cctype>
#include <string>
#include <vector>

namespace scenetest {
namespace {

using StringMap = Map<String, String>;
using TI = RenderObject_Mesh::TextureInstance;

// Crate has a mesh and Lamp has none, so a test can set a call that works beside one that finds
// nothing to change. Each agent's runtime set stands on its own scene set, and that on its class
// sets: crate.prop over grand.prop for Crate, grand.prop directly for Lamp. GetParentProps gives
// the scene set.
class ShaderScriptFunctionsTest : public SceneFixture {
protected:
    ShaderScriptFunctionsTest()
    {
        StartScripts();
        mGrand = MakeSet("grand.prop");
        mCrateClass = MakeSet("crate.prop", {mGrand});
        mRoom = MakeScene("Room");
        mRoom->AddAgent(String("Crate"), mCrateClass);
        mRoom->AddAgent(String("Lamp"), mGrand);
        mRoom->Activate();
        // Cached before GiveMesh makes handles by these names. What is left out matters too:
        // missing.d3dtx does not load, and Room_003 is absent while Night_003 is there, so that
        // the Room names alone decide where the series ends.
        for (const char* name : {"wood.d3dtx", "iron.d3dtx", "stone.d3dtx", "Room_000.d3dtx", "Room_001.d3dtx",
                                 "Room_002.d3dtx", "Night_000.d3dtx", "Night_001.d3dtx", "Night_002.d3dtx",
                                 "Night_003.d3dtx"})
            mCache->AddCachedObject<ZarnTexture>(
                String(name), static_cast<ZarnTexture*>(GetMetaClassDescription<ZarnTexture>()->New()));
        mObject = GiveMesh(Named("Crate"));
    }
    static Agent& Named(const char* name)
    {
        Ptr<Agent> agent = Agent::FindAgent(name);
        EXPECT_TRUE(agent) << name;
        return *agent;
    }
    // The mesh and a render object drawing it, its texture instances bound to the mesh's names.
    RenderObject_Mesh* GiveMesh(Agent& agent)
    {
        auto* mesh = Make<D3DMesh>();
        for (int i = 0; i < 3; ++i)
            mesh->mTriangleSets.AddDefaultElement();
        // Set 2 is given no diffuse map, so a call that chooses sets by texture must pass it by.
        mesh->mTriangleSets[0].mhDiffuseMap = Handle<ZarnTexture>(String("wood.d3dtx"));
        mesh->mTriangleSets[1].mhDiffuseMap = Handle<ZarnTexture>(String("iron.d3dtx"));
        // Wood stands at 0 and 2, which tells a function that changes every match from one that
        // changes only the last.
        for (const char* name : {"wood.d3dtx", "iron.d3dtx", "wood.d3dtx"})
            mesh->mDiffuseTextureNames.AppendElement(String(name));
        for (const char* name : {"Room_000.d3dtx", "Room_001.d3dtx", "Room_002.d3dtx"})
            mesh->mLightMapTextureNames.AppendElement(String(name));
        auto* object = new RenderObject_Mesh(mRoom, &agent);
        // The cache holds the mesh under this name, by which the last test's script unloads it.
        object->mhD3DMesh = Handle<D3DMesh>(mCache->AddCachedObject<D3DMesh>(String("crate.d3dmesh"), mesh));
        agent.mpNode->AddObjData(object, Symbol());
        object->PrepareToDraw();
        Bind(object->mTextureInstances, mesh->mDiffuseTextureNames);
        Bind(object->mLightMapTextureInstances, mesh->mLightMapTextureNames);
        return object;
    }
    // Adds instances until there is one for each name and fills only empty handles, so textures
    // already bound stay and a second call changes nothing. On a cleared list it builds new
    // instances with default values, which the table of setters relies on. A list longer than the
    // names is not cut.
    static void Bind(DCArray<TI>& instances, const DCArray<String>& names)
    {
        while (instances.GetSize() < names.GetSize())
            instances.AddDefaultElement();
        for (int i = 0; i < names.GetSize(); ++i) {
            if (instances[i].mhTexture.IsEmpty())
                instances[i].mhTexture = Handle<ZarnTexture>(names[i]);
        }
    }
    D3DMesh& Mesh() { return *mObject->mhD3DMesh.GetObject(); }
    // Resource names as the cache keeps them (any case names the same resource).
    std::string TextureOf(const TI& instance) const
    {
        std::string name = instance.mhTexture.GetObjectName().c_str();
        // tolower is undefined for negative values other than EOF, and char may be signed, hence
        // the step through unsigned char.
        for (char& ch : name)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return name;
    }
    std::vector<std::string> Textures(const DCArray<TI>& instances) const
    {
        std::vector<std::string> names;
        for (const TI& instance : instances)
            names.push_back(TextureOf(instance));
        return names;
    }
    size_t Lines(const char* channel, const std::string& text) const
    {
        size_t count = 0;
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            count += line.channel == channel && line.text == text ? 1 : 0;
        return count;
    }
    // Scans all output captured so far, so one call at the end of a test covers each script run
    // before it.
    void ExpectNoScriptErrors() const
    {
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            EXPECT_NE(line.channel, "ScriptError") << line.text;
    }

    Handle<PropertySet> mGrand, mCrateClass;
    Scene* mRoom = nullptr;
    RenderObject_Mesh* mObject = nullptr;
};

TEST_F(ShaderScriptFunctionsTest, TextureSettersChangeEveryInstanceThatDrawsTheTexture)
{
    // Each row reads one field from the three instances in the order wood, iron, wood, so moving
    // wood by 0.25 gives {0.25, 0, 0.25}. Untouched values are the defaults: 0 for moves, rotation
    // and hiding, 1 for scales. The render scale row reads y alone, so Vector(2, 3, 4) shows as 3.
    const struct {
        const char* mChunk;
        std::vector<float> (*mRead)(const DCArray<TI>&);
        std::vector<float> mExpected;
    } cases[] = {
        {"ShaderSetMoveU('Crate', 'wood.d3dtx', 0.25)",
         [](const DCArray<TI>& t) { return std::vector<float>{t[0].mXlateU, t[1].mXlateU, t[2].mXlateU}; },
         {0.25f, 0.0f, 0.25f}},
        {"ShaderSetMoveV('Crate', 'iron.d3dtx', -2)",
         [](const DCArray<TI>& t) { return std::vector<float>{t[0].mXlateV, t[1].mXlateV, t[2].mXlateV}; },
         {0.0f, -2.0f, 0.0f}},
        {"ShaderSetScaleU('Crate', 'wood.d3dtx', 3)",
         [](const DCArray<TI>& t) { return std::vector<float>{t[0].mScaleU, t[1].mScaleU, t[2].mScaleU}; },
         {3.0f, 1.0f, 3.0f}},
        {"ShaderSetScaleV('Crate', 'wood.d3dtx', 0.5)",
         [](const DCArray<TI>& t) { return std::vector<float>{t[0].mScaleV, t[1].mScaleV, t[2].mScaleV}; },
         {0.5f, 1.0f, 0.5f}},
        {"ShaderSetRotate('Crate', 'iron.d3dtx', 90)",
         [](const DCArray<TI>& t) { return std::vector<float>{t[0].mRotate, t[1].mRotate, t[2].mRotate}; },
         {0.0f, 90.0f, 0.0f}},
        {"ShaderHideTexture('Crate', 'wood.d3dtx', true)",
         [](const DCArray<TI>& t) { return std::vector<float>{float(t[0].bHide), float(t[1].bHide), float(t[2].bHide)}; },
         {1.0f, 0.0f, 1.0f}},
        {"ShaderSetRenderScale('Crate', 'iron.d3dtx', Vector(2, 3, 4))",
         [](const DCArray<TI>& t) { return std::vector<float>{t[0].mShaderScale.y, t[1].mShaderScale.y, t[2].mShaderScale.y}; },
         {1.0f, 3.0f, 1.0f}},
        // Nothing for a missing agent, an agent without a mesh, or a texture that does not load.
        {"ShaderSetMoveU('Nobody', 'wood.d3dtx', 9) ShaderSetMoveU('Lamp', 'wood.d3dtx', 9) "
         "ShaderSetMoveU('Crate', 'missing.d3dtx', 9)",
         [](const DCArray<TI>& t) { return std::vector<float>{t[0].mXlateU, t[1].mXlateU, t[2].mXlateU}; },
         {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        // New instances for each row: without them the 0.25 that the first row left in mXlateU
        // would spoil the zeros expected in the last.
        mObject->mTextureInstances.ClearElements();
        Bind(mObject->mTextureInstances, Mesh().mDiffuseTextureNames);
        Run(c.mChunk);
        EXPECT_EQ(c.mRead(mObject->mTextureInstances), c.mExpected) << c.mChunk;
    }
    // select('#', ...) counts results, and a nil would count as 1; "00" shows that both functions
    // return nothing at all, even for a texture that does not exist.
    Run("r = select('#', ShaderSetMoveU('Crate', 'wood.d3dtx', 1)) .. select('#', ShaderHideTexture('Crate', 'x'))");
    EXPECT_EQ(Global("r"), "00");
    ExpectNoScriptErrors();
}

TEST_F(ShaderScriptFunctionsTest, LightGroupsGoToTheFirstParentSetUnlessAskedOtherwise)
{
    Run("ShaderSetLightGroup('Crate', 'warm')");
    StringMap parent;
    ASSERT_TRUE(Named("Crate").GetParentProps()->GetKeyValue(Symbol("Render Lighting Groups"), parent));
    // Three instances but two keys, since wood is drawn twice.
    EXPECT_EQ(parent.size(), 2u);
    EXPECT_EQ(parent[String("wood.d3dtx")], String("warm"));
    EXPECT_EQ(parent[String("iron.d3dtx")], String("warm"));
    // The false keeps the search to this set alone; with parents included, the map just written to
    // the scene set would be found.
    EXPECT_FALSE(Named("Crate").GetRuntimeProps()->ExistKey(Symbol("Render Lighting Groups"), false));

    Run("ShaderSetLightGroup('Crate', 'cold', false)");
    StringMap own;
    ASSERT_TRUE(Named("Crate").GetRuntimeProps()->GetKeyValue(Symbol("Render Lighting Groups"), own));
    EXPECT_EQ(own[String("wood.d3dtx")], String("cold"));
    // The parent's map was read and extended, not replaced.
    EXPECT_EQ(own.size(), 2u);
    Run("ShaderSetLightGroup('Lamp', 'warm') ShaderSetLightGroup(nil, 'warm')");
    // Lamp has no textures to name, and not even an empty map is written for it.
    EXPECT_FALSE(Named("Lamp").GetParentProps()->ExistKey(Symbol("Render Lighting Groups"), false));
    ExpectNoScriptErrors();
}

TEST_F(ShaderScriptFunctionsTest, LightGroupsOfALightPrintBothLinesAndChangeOnlyWhatDiffers)
{
    PropertySet& parent = *Named("Lamp").GetParentProps().GetObject();
    Set<String> groups;
    groups.insert(String("hall"));
    // The group sits on the class set, so Lamp's scene set only inherits it; the check below can
    // then tell a group already present from one written anew.
    mGrand->SetKeyValue(Symbol("Light Groups"), groups);

    Run("LightAddGroup('Lamp', 'hall')");
    // The text is compared whole, uneven spacing included: two blanks before "is" in the add
    // lines, one in the remove lines.
    EXPECT_EQ(Lines("ScriptOutput", "light agent name in  LightAddGroup  is: Lamp"), 1u);
    EXPECT_EQ(Lines("ScriptOutput", "light group name in  LightAddGroup  is: hall"), 1u);
    EXPECT_FALSE(parent.ExistKey(Symbol("Light Groups"), false)) << "already there: nothing written";

    Run("LightAddGroup('Lamp', 'porch')");
    Set<String> now;
    ASSERT_TRUE(parent.GetKeyValue(Symbol("Light Groups"), now));
    // The inherited hall is carried over beside porch; porch alone would hide it, since a set's
    // own key wins over its parent's.
    EXPECT_EQ(now.size(), 2u);

    Run("LightRemoveGroup('Lamp', 'hall')");
    EXPECT_EQ(Lines("ScriptOutput", "light agent name in  LightRemoveGroup is: Lamp"), 1u);
    EXPECT_EQ(Lines("ScriptOutput", "light group name in  LightRemoveGroup is: hall"), 1u);
    ASSERT_TRUE(parent.GetKeyValue(Symbol("Light Groups"), now));
    // hall is still in the class set but does not show through, because the scene set now has the
    // key itself.
    EXPECT_EQ(now.size(), 1u);
    EXPECT_TRUE(now.find(String("porch")) != now.end());
    Run("LightRemoveGroup('Nobody', 'porch')");
    ExpectNoScriptErrors();
}

TEST_F(ShaderScriptFunctionsTest, ReplacementsTakeTheLastMatchingNameOrTheNumberedSeries)
{
    Run("ShaderOverrideTexture('Crate', 'wood.d3dtx', 'stone.d3dtx')");
    // Wood is at 0 and 2, and only the last match, 2, is replaced.
    EXPECT_EQ(Textures(mObject->mTextureInstances),
              (std::vector<std::string>{"wood.d3dtx", "iron.d3dtx", "stone.d3dtx"}));
    Run("ShaderSwapTexture('Crate', 'stone.d3dtx', 'iron.d3dtx')");
    EXPECT_EQ(Textures(mObject->mTextureInstances),
              (std::vector<std::string>{"wood.d3dtx", "iron.d3dtx", "iron.d3dtx"}));
    Run("ShaderOverrideLightMapTexture('Crate', 'Room_001.d3dtx', 'Night_001.d3dtx')");
    EXPECT_EQ(Textures(mObject->mLightMapTextureInstances),
              (std::vector<std::string>{"room_000.d3dtx", "night_001.d3dtx", "room_002.d3dtx"}));

    // Room_003 does not exist: the series stops after three, though Night_003 does.
    StringMap stale;
    // Belongs to no series here: it must be gone after a remembering call, which proves that the
    // map is replaced and not added to.
    stale[String("old.d3dtx")] = String("older.d3dtx");
    Named("Crate").GetParentProps()->SetKeyValue(Symbol("Render LightMap Overrides"), stale);
    // Pairs Room_000 with Night_000 and so on up to 002. Instance 1 already shows Night_001 from
    // the single override above, so nothing is left there to match Room_001, yet that pair is
    // remembered too and the count comes to 3.
    Run("ShaderOverrideLightMapTextures('Crate', 'Room', 'Night', true)");
    EXPECT_EQ(Textures(mObject->mLightMapTextureInstances),
              (std::vector<std::string>{"night_000.d3dtx", "night_001.d3dtx", "night_002.d3dtx"}));
    StringMap remembered;
    ASSERT_TRUE(Named("Crate").GetParentProps()->GetKeyValue(Symbol("Render LightMap Overrides"), remembered));
    EXPECT_EQ(remembered.size(), 3u) << "exactly the pairs of this call";
    EXPECT_EQ(remembered[String("Room_002.d3dtx")], String("Night_002.d3dtx"));

    // Without remembering, nothing is written; a base with no first member stops at once.
    Named("Crate").GetParentProps()->SetKeyValue(Symbol("Render LightMap Overrides"), stale);
    // No texture is named Nothing_000, so the second call has no pairs; with true as its last
    // argument it still stores its map, and the key stays with nothing in it.
    Run("ShaderOverrideLightMapTextures('Crate', 'Night', 'Room', false)"
        "ShaderOverrideLightMapTextures('Crate', 'Nothing', 'Room', true)");
    StringMap after;
    ASSERT_TRUE(Named("Crate").GetParentProps()->GetKeyValue(Symbol("Render LightMap Overrides"), after));
    EXPECT_TRUE(after.empty()) << "the empty series of the last call replaced the map";
    ExpectNoScriptErrors();
}

TEST_F(ShaderScriptFunctionsTest, OverridingAllAndRestoringFromTheTablePutsEverythingBack)
{
    // saved is a Lua global and lives on for the next Run. Lua counts from 1, so saved[1] is the
    // texture of instance 0; once all three instances show stone, only the position in the table
    // tells which name belongs where.
    Run("saved = ShaderOverrideAllTextures('Crate', 'stone.d3dtx') "
        "r = saved[1] .. ' ' .. saved[2] .. ' ' .. saved[3]");
    EXPECT_EQ(Global("r"), "wood.d3dtx iron.d3dtx wood.d3dtx");
    EXPECT_EQ(Textures(mObject->mTextureInstances),
              (std::vector<std::string>{"stone.d3dtx", "stone.d3dtx", "stone.d3dtx"}));
    Run("ShaderRestoreAllTexturesFromTable('Crate', saved)");
    EXPECT_EQ(Textures(mObject->mTextureInstances),
              (std::vector<std::string>{"wood.d3dtx", "iron.d3dtx", "wood.d3dtx"}));

    Run("colours = ShaderOverrideAllToonOutlineColors('Crate', {r = 0, g = 1, b = 0, a = 1}) n = table.getn(colours)");
    EXPECT_EQ(Global("n"), "3");
    for (const D3DMesh::TriangleSet& set : Mesh().mTriangleSets)
        EXPECT_TRUE(set.mToonOutlineColor == Color(0, 1, 0, 1));
    // Red is what the sets had before the override; the fixture never sets it, so it is the
    // default of a new triangle set.
    Run("ShaderRestoreAllToonOutlineColorsFromTable('Crate', colours)");
    for (const D3DMesh::TriangleSet& set : Mesh().mTriangleSets)
        EXPECT_TRUE(set.mToonOutlineColor == Color(1, 0, 0, 1));
    // A value that is not a colour gives black.
    Run("ShaderRestoreAllToonOutlineColorsFromTable('Crate', {5})");
    EXPECT_TRUE(Mesh().mTriangleSets[0].mToonOutlineColor == Color(0, 0, 0, 1));
    // The table has one entry for three sets, so the sets after the first keep their colour.
    EXPECT_TRUE(Mesh().mTriangleSets[1].mToonOutlineColor == Color(1, 0, 0, 1));

    // One texture's sets only, in the shared mesh.
    Run("ShaderSetToonOutlineColor('Crate', 'iron.d3dtx', {r = 0, g = 0, b = 1, a = 1})");
    EXPECT_TRUE(Mesh().mTriangleSets[1].mToonOutlineColor == Color(0, 0, 1, 1));
    EXPECT_TRUE(Mesh().mTriangleSets[2].mToonOutlineColor == Color(1, 0, 0, 1));

    // The table functions still answer a table for an agent without a mesh.
    Run("r = type(ShaderOverrideAllTextures('Lamp', 'stone.d3dtx')) .. table.getn(ShaderOverrideAllTextures('Lamp', 'x')) "
        ".. type(ShaderOverrideAllToonOutlineColors('Nobody'))");
    EXPECT_EQ(Global("r"), "table0table");
    ExpectNoScriptErrors();
}

// The buffers themselves, painted in the agent's own space, are the engine's (VertexAlphaWiringTest).
TEST_F(ShaderScriptFunctionsTest, AConstantAlphaGoesToTheAgentsKeyOnlyWhenItHasAMesh)
{
    Run("r = ShaderGetAverageAlphaBuffer('Lamp') .. ' ' .. ShaderGetAverageAlphaBuffer('Nobody')");
    // 0.9 is the answer without a mesh, and a missing agent gets the same.
    EXPECT_EQ(Global("r"), "0.9 0.9");
    Run("ShaderSetAlphaBuffer('Crate', 0.25)");
    float alpha = 0;
    ASSERT_TRUE(Named("Crate").GetRuntimeProps()->GetKeyValue(Symbol("Render Constant Alpha"), alpha));
    EXPECT_EQ(alpha, 0.25f);
    Run("ShaderSetAlphaBuffer('Lamp', 0.5)");
    EXPECT_FALSE(Named("Lamp").GetRuntimeProps()->ExistKey(Symbol("Render Constant Alpha"), false));
    ExpectNoScriptErrors();
}

// getter is an empty table whose __index function answers each field read with 0.5, so every
// colour comes out as (0.5, 0.5, 0.5, 0.5). Its first call, made while the restore function is
// reading the table, also asks for the mesh to be unloaded; the unloaded flag keeps later reads
// from asking again. The function must still be able to write all three sets after that.
TEST_F(ShaderScriptFunctionsTest, AColourGetterThatUnloadsTheMeshWaitsForTheFrame)
{
    // The first colour's getter unloads the mesh the function was about to write into.
    Run("unloaded = 0 getter = setmetatable({}, {__index = function(t, k) "
        "if unloaded == 0 then unloaded = 1 Unload('crate.d3dmesh') end return 0.5 end}) "
        "ShaderRestoreAllToonOutlineColorsFromTable('Crate', {getter, getter, getter}) r = unloaded");
    EXPECT_EQ(Global("r"), "1");
    // The unload waits for the frame; the colours went into the mesh that was there.
    HandleObjectInfo* entry = mObject->mhD3DMesh.GetHandleObjectInfo();
    ASSERT_NE(entry->GetObject(), nullptr);
    for (const D3DMesh::TriangleSet& set : Mesh().mTriangleSets)
        EXPECT_TRUE(set.mToonOutlineColor == Color(0.5f, 0.5f, 0.5f, 0.5f));
    // Does by hand what a frame does. The colours are checked before it, since afterwards the
    // entry holds no mesh; the entry itself stays, as the render object's handle still refers to
    // it.
    DeferredRemovals::Drain();
    EXPECT_EQ(entry->GetObject(), nullptr) << "the frame unloads it";
}

}  // namespace
}  // namespace scenetest
