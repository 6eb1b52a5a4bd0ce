// The mesh script functions, through a live script state and object cache.
#include "MeshFixture.h"

#include "foundation/ThreadScratch.h"
#include "script/ScriptManager.h"
#include "script/ScriptRun.h"

extern "C" {
#include "lua.h"
}

namespace {

// Puts a quad mesh and two textures where the object cache can load them, then runs Lua chunks
// against them. The second triangle set gets alpha mode 5 so that a query can tell it from the
// first, whose mode is 0.
class MeshScripts : public MeshFixture {
protected:
    void SetUp() override
    {
        MeshFixture::SetUp();
        TempBufferGetCurrent();
        ASSERT_TRUE(ScriptManager::CreateState());
        D3DMesh quad;
        MakeQuad(quad);
        quad.mTriangleSets[1].mAlphaMode = 5;
        ASSERT_TRUE(WriteMesh(quad, "quad.d3dmesh"));
        ZarnTexture wood;
        MakeCounting(wood, "wood.d3dtx");
        ASSERT_TRUE(Write(wood, "wood.d3dtx"));
        ZarnTexture stone;
        MakeCounting(stone, "stone.d3dtx");
        ASSERT_TRUE(Write(stone, "stone.d3dtx"));
    }
    // The script state goes first, while the fixture that it was built on still stands; this is
    // the reverse of SetUp.
    void TearDown() override
    {
        ScriptManager::Shutdown();
        MeshFixture::TearDown();
    }

    // The tests compare the result with an empty string before they read what the chunk left in
    // its globals.
    std::string Run(const std::string& chunk) { return scripttest::RunChunk(ScriptManager::GetLuaState(), chunk); }
    std::string Global(const char* name) { return scripttest::GlobalText(ScriptManager::GetLuaState(), name); }
    // Looks the mesh up by its full file name at each call, so a check sees the same cached object
    // that the script changed under the short name 'quad'.
    D3DMesh* Quad() { return Handle<D3DMesh>(String("quad.d3dmesh")).GetObject(); }
};

TEST_F(MeshScripts, QueriesAnswerFromTheMeshOrWithTheEmptyAnswer)
{
    // An index of 1.7 is cut to 1 and answers 5, while 2, -1 and 1e30 fall outside the two sets
    // and answer nil. Lua keeps one value of a call in the middle of an argument list but all the
    // values of the last, so the count of 2 shows that MeshGetAlphaMode returns exactly one.
    EXPECT_EQ(Run("verts = MeshGetVertCount('quad')\n"
                  "none = MeshGetVertCount('nothing.d3dmesh')\n"
                  "first = MeshGetAlphaMode('quad.d3dmesh', 0)\n"
                  "second = MeshGetAlphaMode('quad.d3dmesh', 1.7)\n"
                  "past = MeshGetAlphaMode('quad.d3dmesh', 2)\n"
                  "before = MeshGetAlphaMode('quad.d3dmesh', -1)\n"
                  "missing = MeshGetAlphaMode('nothing.d3dmesh', 0)\n"
                  "huge = MeshGetAlphaMode('quad.d3dmesh', 1e30)\n"
                  "count = select('#', MeshGetVertCount('quad'), MeshGetAlphaMode('quad', 0))\n"),
              "");
    const std::pair<const char*, const char*> expected[] = {
        {"verts", "4"}, {"none", "0"},    {"first", "0"},     {"second", "5"},
        {"past", "nil"}, {"before", "nil"}, {"missing", "nil"}, {"huge", "nil"}, {"count", "2"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(Global(name), value) << name;
}

TEST_F(MeshScripts, AlphaModeIsZeroUnlessExactlyTwoArguments)
{
    // Each call with a wrong number of arguments follows one that set a mode other than 0, so a
    // call that left the sets alone would fail here. Extra arguments count as wrong too: 4 with a
    // third argument gives 0, not 4.
    const std::pair<const char*, int32_t> cases[] = {
        {"MeshSetAlphaMode('quad', 7)", 7},
        {"MeshSetAlphaMode('quad')", 0},
        {"MeshSetAlphaMode('quad', 4)", 4},
        {"MeshSetAlphaMode('quad', 4, 1)", 0},
    };
    for (const auto& [call, mode] : cases) {
        ASSERT_EQ(Run(call), "") << call;
        ASSERT_NE(Quad(), nullptr);
        for (const D3DMesh::TriangleSet& set : Quad()->mTriangleSets)
            EXPECT_EQ(set.mAlphaMode, mode) << call;
    }
    // The new mode moves the sets between the opaque and the alpha passes.
    EXPECT_TRUE(Quad()->mTriangleSets[0].DrawsInPass(0, false));
    ASSERT_EQ(Run("MeshSetAlphaMode('quad', 1)"), "");
    EXPECT_FALSE(Quad()->mTriangleSets[0].DrawsInPass(0, false));
    EXPECT_TRUE(Quad()->mTriangleSets[0].DrawsInPass(1, false));
    // The script calls have to leave the Lua stack as they found it, or it would grow with each
    // call.
    EXPECT_EQ(lua_gettop(ScriptManager::GetLuaState()), 0);
}

TEST_F(MeshScripts, DiffuseTexturesChangeOnlyToTexturesThatLoad)
{
    // A texture that can't be loaded leaves the old one in place, which 'kept' records before the
    // stone texture replaces it. The short name 'stone' finds stone.d3dtx, and the change reaches
    // all the triangle sets.
    EXPECT_EQ(Run("MeshSetDiffuseTexture('quad', 'missing.d3dtx')\n"
                  "kept = TextureGetMipMapping(MeshGetDiffuseTexture('quad')) ~= nil\n"
                  "MeshSetDiffuseTexture('quad', 'stone')\n"
                  "stone = MeshGetDiffuseTexture('quad')\n"
                  "none = MeshGetDiffuseTexture('nothing.d3dmesh')\n"),
              "");
    EXPECT_EQ(Global("kept"), "true");
    EXPECT_NE(Global("stone"), "nil");
    EXPECT_EQ(Global("none"), "nil");
    for (const D3DMesh::TriangleSet& set : Quad()->mTriangleSets)
        EXPECT_EQ(set.mhDiffuseMap.GetObjectName(), String("stone.d3dtx"));

    // A first set without a diffuse map gives nil.
    Quad()->mTriangleSets[0].mhDiffuseMap = nullptr;
    // The getter reads the first set alone: the other sets still have the stone texture, yet the
    // answer is nil.
    EXPECT_EQ(Run("bare = MeshGetDiffuseTexture('quad')"), "");
    EXPECT_EQ(Global("bare"), "nil");
}

} // namespace
