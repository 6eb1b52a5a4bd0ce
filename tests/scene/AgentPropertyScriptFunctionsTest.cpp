// The agent script functions of properties and rendering, as a game script calls them, in a real
// script state with an open scene. Crate is made from crate.prop (whose parent is grand.prop) and
// a.prop; Plain from grand.prop alone. Each case is a chunk that sets r, the value r must read,
// and a fragment of the one "ScriptError" line the chunk must print (or none at all).
#include "SceneFixture.h"

#include "meta/MetaContainerTypes.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/D3DMesh.h"
#include "render/objects/RenderObject_Mesh.h"
#include "scene/SceneScriptArguments.h"

#include <string>
#include <vector>

namespace scenetest {
namespace {

struct Case {
    const char* mChunk;
    const char* mResult;
    const char* mError;  // a fragment of the one "ScriptError" line expected; null for none
};

using LightingGroups = Map<String, String>;

// The constructor builds the sets, the scene and both agents. Within a test, RunCases drives one
// script state, so a chunk finds what earlier chunks wrote and moving a case can change what it
// reads.
class AgentPropertyScriptFunctionsTest : public SceneFixture {
protected:
    AgentPropertyScriptFunctionsTest()
    {
        StartScripts();
        // The doubled parentheses in S cut a call to its first value, so a call that returns
        // nothing reads "nil". N counts with select('#'), which also counts nil arguments, and
        // joins the resource names with a space, so two sets read as "a.prop crate.prop".
        Run("function S(...) return tostring((...)) end "
            "function N(...) local t = {} for i = 1, select('#', ...) do t[i] = ResourceGetName((select(i, ...))) end "
            "return table.concat(t, ' ') end");
        mGrand = MakeSet("grand.prop");
        Set(mGrand, "Depth", 2.0f);
        Set(mGrand, "Tag", String("grand"));
        mCrateClass = MakeSet("crate.prop", {mGrand});
        Set(mCrateClass, "Label", String("crate"));
        Set(mCrateClass, "Weight", 5.0f);
        Set(mCrateClass, "Game Selectable", true);
        mShiny = MakeSet("a.prop");
        Set(mShiny, "Shine", true);
        // Shares Weight with crate.prop but has no parent, and adds Colour, which neither agent
        // inherits. The copy and remove cases need exactly this overlap.
        mOther = MakeSet("other.prop");
        Set(mOther, "Weight", 1.0f);
        Set(mOther, "Colour", String("red"));
        mRoom = MakeScene("Room");
        mRoom->AddAgent(String("Crate"), mCrateClass);
        mRoom->AddAgent(String("Plain"), mGrand);
        mRoom->Activate();
        // Hangs a.prop on Crate's scene set after the agent exists, not on crate.prop. Shine is
        // therefore inherited by Crate yet is no key of crate.prop, which the import test relies
        // on.
        SceneProps(Crate()).AddParent(mShiny, false);
    }

    template <class T>
    static void Set(const Handle<PropertySet>& set, const char* key, const T& value)
    {
        set.GetObject()->SetKeyValue(Symbol(key), value);
    }
    // The local Ptr ends with the call, so the reference is good only while something else, such
    // as the scene, keeps the agent. The EXPECT records a missing agent but does not stop the
    // test.
    static Agent& Named(const char* name)
    {
        Ptr<Agent> agent = Agent::FindAgent(name);
        EXPECT_TRUE(agent) << name;
        return *agent;
    }
    static Agent& Crate() { return Named("Crate"); }
    static PropertySet& Runtime(const char* name) { return *Named(name).GetRuntimeProps(); }

    // An empty fragment is found at position 0 of every text, so ScriptErrors("") counts all
    // "ScriptError" lines. The && binds before the ?:, so a line adds 1 only when channel and text
    // both match.
    size_t ScriptErrors(const char* fragment) const
    {
        size_t count = 0;
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            count += line.channel == "ScriptError" && line.text.find(fragment) != std::string::npos ? 1 : 0;
        return count;
    }
    // Clearing the capture before each chunk keeps one case's error line out of the next case's
    // count. The global r is not cleared, so each chunk has to set it.
    void RunCases(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            mCapture.Clear();
            Run(c.mChunk);
            EXPECT_EQ(Global("r"), c.mResult) << c.mChunk;
            if (c.mError != nullptr)
                EXPECT_EQ(ScriptErrors(c.mError), 1u) << c.mChunk;
            else
                EXPECT_EQ(ScriptErrors(""), 0u) << c.mChunk;
        }
    }

    // A cached mesh whose triangle sets have these alpha modes, drawn by a render object of the agent.
    RenderObject_Mesh* GiveMesh(Agent& agent, const char* name, std::initializer_list<int32_t> alphaModes)
    {
        auto* mesh = Make<D3DMesh>();
        EXPECT_NE(mesh, nullptr);
        for (int32_t mode : alphaModes) {
            D3DMesh::TriangleSet* set = mesh->mTriangleSets.AddDefaultElement();
            set->mAlphaMode = mode;
        }
        mesh->mDiffuseTextureNames.AppendElement(String("wood.d3dtx"));
        mesh->mDiffuseTextureNames.AppendElement(String("iron.d3dtx"));
        auto* object = new RenderObject_Mesh(mRoom, &agent);
        object->mhD3DMesh = Handle<D3DMesh>(mCache->AddCachedObject<D3DMesh>(String(name), mesh));
        agent.mpNode->AddObjData(object, Symbol());
        return object;
    }

    Handle<PropertySet> mGrand, mCrateClass, mShiny, mOther;
    Scene* mRoom = nullptr;
};

// The names of the runtime and scene sets come from the engine, so they are read first and
// required to be non-empty and different; otherwise a function giving the wrong level could still
// match.
TEST_F(AgentPropertyScriptFunctionsTest, SetsOfTheThreeLevelsReachScripts)
{
    const std::string runtime = Crate().mhProps.GetObjectName().c_str();
    const std::string scene = Crate().GetParentProps().GetObjectName().c_str();
    ASSERT_FALSE(runtime.empty());
    ASSERT_FALSE(scene.empty());
    ASSERT_NE(runtime, scene);
    // Class sets come back as several values, not a table, hence the select('#') count. Crate
    // gives 2, its direct class parents; grand.prop is not among them because it is a parent of
    // crate.prop, while Plain, made from it directly, gives 1. The lower-case 'crate' finds the
    // same agent.
    RunCases({
        {"r = N(AgentGetProperties('Crate'))", runtime.c_str(), nullptr},
        {"r = N(AgentGetSceneProperties('crate'))", scene.c_str(), nullptr},
        {"r = select('#', AgentGetClassProperties('Crate')) .. ' ' .. N(AgentGetClassProperties('Crate'))",
         "2 a.prop crate.prop", nullptr},
        {"r = select('#', AgentGetClassProperties('Plain')) .. ' ' .. N(AgentGetClassProperties('Plain'))",
         "1 grand.prop", nullptr},
        {"r = S(AgentGetProperties('Nobody')) .. S(AgentGetSceneProperties('Nobody')) .. "
         "S(AgentGetClassProperties('Nobody'))",
         "nilnilnil", nullptr},
    });
}

TEST_F(AgentPropertyScriptFunctionsTest, SingleKeysAreReadTestedAndWrittenThroughTheRuntimeSet)
{
    // The cases build on each other. Weight 7 goes to the runtime set while the scene set still
    // reads the class value 5, hence "75"; the refused table and the call on Nobody then both
    // leave 7. Label has no runtime value, so the scene write shows through both, "boxbox". A key
    // that no level holds is refused, not created.
    RunCases({
        {"r = S(AgentGetProperty('Crate', 'Depth')) .. S(AgentGetProperty('Crate', 'Label'))", "2crate", nullptr},
        {"r = S(AgentGetProperty('Nobody', 'Depth')) .. S(AgentGetProperty('Crate', 'Nope'))", "nilnil", nullptr},
        {"r = S(AgentHasProperty('Crate', 'Depth')) .. S(AgentHasProperty('Crate', 'Nope')) .. "
         "S(AgentHasProperty('Nobody', 'Depth')) .. S(AgentHasProperty('Crate', {}))",
         "truefalsefalsefalse", nullptr},
        {"AgentSetProperty('Crate', 'Weight', 7) "
         "r = S(AgentGetProperty('Crate', 'Weight')) .. S(AgentGetSceneProperties('Crate').Weight)",
         "75", nullptr},
        {"AgentSetProperty('Crate', 'Unseen', 3) r = S(AgentHasProperty('Crate', 'Unseen'))", "false",
         "Key \"Unseen\" not found in property set \"crate:room\" runtime properties"},
        {"AgentSetProperty('Crate', 'Weight', {}) r = S(AgentGetProperty('Crate', 'Weight'))", "7",
         " Property value not a supported type!"},
        {"AgentSetProperty('Nobody', 'Weight', 9) r = S(AgentGetProperty('Crate', 'Weight'))", "7", nullptr},
        {"AgentSetSceneProperty('Crate', 'Label', 'box') "
         "r = S(AgentGetSceneProperties('Crate').Label) .. S(AgentGetProperty('Crate', 'Label'))",
         "boxbox", nullptr},
        {"AgentSetSceneProperty('Crate', 'Unseen', 'box') r = S(AgentHasProperty('Crate', 'Unseen'))", "false",
         "Key \"Unseen\" not found in property set"},
    });
    EXPECT_FALSE(Runtime("Crate").ExistKey(Symbol("Unseen"), true));
    // The class sets keep their values.
    float weight = 0.0f;
    EXPECT_TRUE(mCrateClass.GetObject()->GetKeyValue(Symbol("Weight"), weight));
    EXPECT_EQ(weight, 5.0f);
}

TEST_F(AgentPropertyScriptFunctionsTest, TheRuntimeSetItselfAndEveryAncestorArePropertyParents)
{
    // The second argument may be a set or the name of one. A name that does not load, a missing
    // agent and a missing argument all answer false without an error line.
    RunCases({
        {"r = S(AgentIsParentProperty('Crate', AgentGetProperties('Crate')))", "true", nullptr},
        {"r = S(AgentIsParentProperty('Crate', AgentGetSceneProperties('Crate')))", "true", nullptr},
        {"r = S(AgentIsParentProperty('Crate', 'crate.prop')) .. S(AgentIsParentProperty('Crate', 'grand.prop'))",
         "truetrue", nullptr},
        {"r = S(AgentIsParentProperty('Plain', 'a.prop')) .. S(AgentIsParentProperty('Crate', 'missing.prop'))",
         "falsefalse", nullptr},
        {"r = S(AgentIsParentProperty('Nobody', 'grand.prop')) .. S(AgentIsParentProperty('Crate'))", "falsefalse",
         nullptr},
    });
}

TEST_F(AgentPropertyScriptFunctionsTest, ImportingASetThenRemovingItBringsTheInheritedValuesBack)
{
    // With no from set, crate.prop itself names the keys, those inherited from grand.prop
    // included. The write of 9 then lands on a key that is already local.
    RunCases({
        {"AgentImportPropertyKeyValues('Crate', 'crate.prop') AgentSetProperty('Crate', 'Weight', 9) "
         "r = S(AgentGetProperty('Crate', 'Weight'))",
         "9", nullptr},
    });
    PropertySet& runtime = Runtime("Crate");
    // The two false arguments leave the parents out: the same call gives null below, once the keys
    // are only inherited.
    for (const char* key : {"Depth", "Tag", "Label", "Weight", "Game Selectable"})
        EXPECT_NE(runtime.GetKeyInfo(Symbol(key), false, false), nullptr) << key;
    EXPECT_EQ(runtime.GetKeyInfo(Symbol("Shine"), false, false), nullptr);

    // Removing the local Weight 9 uncovers the class value 5. Shine was never copied, so it is
    // still read from a.prop.
    RunCases({
        {"AgentRemovePropertyKeyValues('Crate', 'crate.prop') "
         "r = S(AgentGetProperty('Crate', 'Weight')) .. S(AgentGetProperty('Crate', 'Shine'))",
         "5true", nullptr},
    });
    for (const char* key : {"Depth", "Tag", "Label", "Weight", "Game Selectable"})
        EXPECT_EQ(runtime.GetKeyInfo(Symbol(key), false, false), nullptr) << key;
}

TEST_F(AgentPropertyScriptFunctionsTest, CopyAndRemoveChecksTheirSetsAsTheySay)
{
    // Both keys are made local first, so a removal shows as a change back to 5 or "crate".
    Run("AgentSetProperty('Crate', 'Weight', 9) AgentSetProperty('Crate', 'Label', 'mine')");
    // In the first case other.prop names Weight and Colour; crate.prop holds only Weight, so that
    // one goes and reads 5 again, and Label stays "mine". The error line does not stop the work
    // there, whereas a source equal to the destination does stop it.
    RunCases({
        // From is not a parent of the source: said, and the keys of from that the source holds go.
        {"AgentRemovePropertyKeyValues('Crate', 'crate.prop', 'other.prop') "
         "r = S(AgentGetProperty('Crate', 'Weight')) .. S(AgentGetProperty('Crate', 'Label'))",
         "5mine", "From property set is not a parent of source property set."},
        // The runtime set as the source: said, and nothing done.
        {"AgentRemovePropertyKeyValues('Crate', AgentGetProperties('Crate')) r = S(AgentGetProperty('Crate', 'Label'))",
         "mine", "Source and destination properties are the same!"},
        {"AgentImportPropertyKeyValues('Crate', AgentGetProperties('Crate')) r = S(AgentGetProperty('Crate', 'Label'))",
         "mine", "Source and destination properties are the same!"},
        // Sets that do not load, a missing agent: nothing, and no message of their own.
        {"AgentImportPropertyKeyValues('Crate', 'missing.prop') AgentRemovePropertyKeyValues('Crate', 'crate.prop', "
         "'missing.prop') AgentImportPropertyKeyValues('Nobody', 'crate.prop') r = S(AgentGetProperty('Crate', 'Label'))",
         "mine", nullptr},
        // A from set given with a fourth argument is not read: the source is its own from set.
        {"AgentImportPropertyKeyValues('Crate', 'other.prop', 'crate.prop', 4) r = S(AgentGetProperty('Crate', 'Colour'))",
         "red", nullptr},
        // With a parent as from set: only the keys of from that the source holds are copied.
        {"AgentImportPropertyKeyValues('Plain', 'crate.prop', 'grand.prop') "
         "r = S(AgentGetProperty('Plain', 'Depth')) .. S(AgentGetProperty('Plain', 'Label'))",
         "2nil", nullptr},
    });
    // Depth would read 2 from grand.prop without any copy, so the value alone proves nothing; the
    // local key does.
    EXPECT_NE(Runtime("Plain").GetKeyInfo(Symbol("Depth"), false, false), nullptr);
}

TEST_F(AgentPropertyScriptFunctionsTest, ImportingFromAnotherAgentLeavesKeysItLacksUntouched)
{
    Run("AgentSetProperty('Crate', 'Weight', 3) AgentSetProperty('Plain', 'Tag', 'plain')");
    // The from set only names the keys, the values come from the source agent. Of crate.prop's
    // keys Plain has Tag, so "plain" arrives, while Weight 3 and Label "crate" remain. The second
    // case shows that an import may add a key: Plain had no Weight and gets 3, where
    // AgentSetProperty would refuse it.
    RunCases({
        // Weight and Label are keys of crate.prop that Plain lacks: Crate keeps its own values.
        {"AgentImportAgentPropertyKeyValues('Crate', 'Plain', 'crate.prop') "
         "r = S(AgentGetProperty('Crate', 'Weight')) .. S(AgentGetProperty('Crate', 'Label')) .. "
         "S(AgentGetProperty('Crate', 'Tag'))",
         "3crateplain", nullptr},
        // Without a from set the source's own runtime set (with parents) names the keys.
        {"AgentImportAgentPropertyKeyValues('Plain', 'Crate') r = S(AgentGetProperty('Plain', 'Weight'))", "3",
         nullptr},
        {"AgentImportAgentPropertyKeyValues('Plain', 'Nobody') AgentImportAgentPropertyKeyValues('Nobody', 'Crate') "
         "AgentImportAgentPropertyKeyValues('Plain', 'Crate', 'missing.prop') r = 1",
         "1", nullptr},
    });
    // Onto itself: the inherited values become local keys, the local ones stay as they are.
    Run("AgentImportAgentPropertyKeyValues('Crate', 'Crate')");
    PropertySet& runtime = Runtime("Crate");
    for (const char* key : {"Depth", "Label", "Shine", "Weight"})
        EXPECT_NE(runtime.GetKeyInfo(Symbol(key), false, false), nullptr) << key;
    EXPECT_EQ(Global("S(AgentGetProperty('Crate', 'Weight'))"), "3");
}

TEST_F(AgentPropertyScriptFunctionsTest, SelectableFlagGoesThroughTheRuntimeKey)
{
    // Crate inherits the key, so the write makes false local to it. Nothing above Plain holds the
    // key, so it is refused like any unknown key; the line calls it UNKNOWN instead of spelling
    // it.
    RunCases({
        {"AgentSetSelectable('Crate', false) r = S(AgentGetProperty('Crate', 'Game Selectable'))", "false", nullptr},
        {"AgentSetSelectable('Plain', false) r = S(AgentHasProperty('Plain', 'Game Selectable'))", "false",
         "Key \"UNKNOWN\" not found in property set"},
        {"AgentSetSelectable('Nobody', false) r = 1", "1", nullptr},
    });
    bool selectable = true;
    EXPECT_TRUE(mCrateClass.GetObject()->GetKeyValue(Symbol("Game Selectable"), selectable));
    EXPECT_TRUE(selectable);
}

TEST_F(AgentPropertyScriptFunctionsTest, LightingForAllTexturesRenamesEveryGroupAndKeepsTheTextures)
{
    LightingGroups groups;
    groups[String("wood.d3dtx")] = String("inside");
    groups[String("iron.d3dtx")] = String("default");
    groups[String("glass.d3dtx")] = String("outside");
    // Written to the class set after the agent was made. Crate sees it by inheritance, so the
    // renamed map has to go to the runtime set.
    Set(mCrateClass, "Render Lighting Groups", groups);

    mCapture.Clear();
    Run("AgentSetLightingForAllTextures('Crate', 'lamp') AgentSetLightingForAllTextures('Plain', 'lamp') "
        "AgentSetLightingForAllTextures('Nobody', 'lamp')");
    LightingGroups local;
    ASSERT_TRUE(Runtime("Crate").GetKeyValue(Symbol("Render Lighting Groups"), local, 0));
    // An ASSERT, since the loop below would pass on an empty map.
    ASSERT_EQ(local.size(), 3u);
    for (const auto& entry : local)
        EXPECT_EQ(entry.second, String("lamp")) << entry.first.c_str();
    EXPECT_EQ(local.count(String("glass.d3dtx")), 1u);
    // The class set's map and an agent without a map are untouched.
    LightingGroups kept;
    ASSERT_TRUE(mCrateClass.GetObject()->GetKeyValue(Symbol("Render Lighting Groups"), kept));
    EXPECT_EQ(kept[String("wood.d3dtx")], String("inside"));
    EXPECT_FALSE(Runtime("Plain").ExistKey(Symbol("Render Lighting Groups"), true));
    EXPECT_EQ(ScriptErrors(""), 0u);
}

TEST_F(AgentPropertyScriptFunctionsTest, AlphaBlendingIsAnsweredFromTheRenderObjectAndItsMesh)
{
    EXPECT_EQ(Global("S(AgentHasAlphaBlendedTexture('Crate'))"), "false");  // no render object
    EXPECT_EQ(Global("S(AgentHasAlphaBlendedTexture('Nobody'))"), "false");

    // One blended triangle set is enough for true: Crate has alpha test plus alpha. Alpha test
    // alone, or mode 0, does not count, which is why Plain answers false.
    GiveMesh(Crate(), "crate.d3dmesh", {RenderDevice::kBlendAlphaTest, RenderDevice::kBlendAlpha});
    RenderObject_Mesh* plain = GiveMesh(Named("Plain"), "plain.d3dmesh", {RenderDevice::kBlendAlphaTest, 0});
    EXPECT_EQ(Global("S(AgentHasAlphaBlendedTexture('Crate'))"), "true");
    EXPECT_EQ(Global("S(AgentHasAlphaBlendedTexture('Plain'))"), "false");

    // Forced alpha answers true whatever the mesh holds.
    plain->mbForceAsAlpha = true;
    EXPECT_EQ(Global("S(AgentHasAlphaBlendedTexture('Plain'))"), "true");
    // Has to be off again before the next step, or the forced answer would hide that of the mesh
    // that does not load.
    plain->mbForceAsAlpha = false;
    // A mesh that does not load answers false.
    plain->mhD3DMesh = Handle<D3DMesh>(String("missing.d3dmesh"));
    EXPECT_EQ(Global("S(AgentHasAlphaBlendedTexture('Plain'))"), "false");
}

TEST_F(AgentPropertyScriptFunctionsTest, PreLoadPreparesTheRenderObjectNow)
{
    mCapture.Clear();
    Run("AgentPreLoad('Crate') AgentPreLoad('Nobody')");  // no render object: nothing
    RenderObject_Mesh* object = GiveMesh(Crate(), "crate.d3dmesh", {RenderDevice::kBlendAlphaTest});
    // Attaching the object prepares nothing by itself; the instances appear during the call, with
    // no scene update in between. They number 2, one for each diffuse texture name, although the
    // mesh has one triangle set.
    EXPECT_EQ(object->mTextureInstances.GetSize(), 0);
    Run("AgentPreLoad('Crate')");
    EXPECT_EQ(object->mTextureInstances.GetSize(), 2);
    EXPECT_EQ(ScriptErrors(""), 0u);
}

} // namespace
} // namespace scenetest
