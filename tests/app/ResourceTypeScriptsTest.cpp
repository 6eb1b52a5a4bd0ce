// Scripts reach the described resource types by extension (Create, Load) and make property keys
// of every described type by name (PropertyCreate); a name the cache holds for another type reaches
// nothing of this one.
#include "EngineScriptFixture.h"

#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <string>

namespace {

class ResourceTypeScriptsTest : public EngineScriptFixture {};

TEST_F(ResourceTypeScriptsTest, ScriptsCreateAndLoadEachResourceTypeByExtension)
{
    for (const char* extension : {"anm", "prop", "langdb", "d3dtx", "chore", "rules", "aam"}) {
        SCOPED_TRACE(extension);
        const std::string name = std::string("made.") + extension;
        EXPECT_EQ(Run("return Create('" + name + "', false, true)"), "true");
        EXPECT_EQ(Run("return Load('" + name + "') ~= nil"), "true");
    }
}

TEST_F(ResourceTypeScriptsTest, ScriptsMakePropertyKeysOfEachDescribedTypeByName)
{
    Run("keys = SaveLoadGetRuntimeProperties('keys.prop')");
    const char* const types[] = {"Rule", "LogicGroup", "LogicGroup::LogicItem", "AnimOrChore", "PhonemeKey",
                                 "PhonemeTable::PhonemeEntry", "ActorAgentMapper", "Handle<Chore>",
                                 "Handle<Rules>", "SerializedVersionInfo", "DebugString", "Symbol"};
    int index = 0;
    for (const char* type : types) {
        SCOPED_TRACE(type);
        const std::string key = "Key" + std::to_string(index++);
        Run("PropertyCreate(keys, '" + key + "', '" + type + "')");
        EXPECT_EQ(Run("return PropertyExists(keys, '" + key + "')"), "true");
    }
}

} // namespace

namespace {

// A property set the cache holds under another type's name, as a chore's embedded object, a save
// or a script could once leave it: every function that looks the name up as its own type finds
// nothing and says so, once.
class ResourceTypeLookupsTest : public EngineScriptFixture {
protected:
    static void Plant(const char* name)
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        set->mPropertyFlags.Set(PropertySet::eRuntimeSet);
        ObjCacheMgr::Get()->AddCachedObject<PropertySet>(String(name), set)->SetNonPurgable(true);
    }
};

TEST_F(ResourceTypeLookupsTest, ARunTimeSetIsNeverMadeUnderAnotherTypesName)
{
    for (const char* name : {"x.dlg", "x.scene", "x.chore", "X.WBOX", "x.imap", "x.d3dmesh", "x.wav", "x.WAV", "x.Ogg", "x.VOX"}) {
        SCOPED_TRACE(name);
        console.Clear();
        EXPECT_EQ(Run(std::string("return tostring(SaveLoadGetRuntimeProperties('") + name + "'))"), "nil");
        EXPECT_EQ(console.Count("no run-time properties are kept under that name"), 1u);
        EXPECT_FALSE(ObjCacheMgr::Get()->IsCached(String(name)));
    }
    EXPECT_EQ(Run("return SaveLoadGetRuntimeProperties('x.prop') ~= nil"), "true");
}

TEST_F(ResourceTypeLookupsTest, ANameHeldByAnotherTypeReachesNoFunctionOfThisType)
{
    const struct {
        const char* mpName;
        const char* mpCall;
        const char* mpResult;
    } cases[] = {
        {"x.dlg", "DialogExists('x.dlg', 'y')", "false"},
        {"x.dlg", "DialogRunAndWait('x.dlg', 'y')", ""},
        {"x.dlg", "DialogGetSoloItemNumExchanges('x.dlg', 'y')", "nil"},
        {"x.scene", "SceneIsActive('x.scene')", "false"},
        {"x.scene", "SceneGetCamera('x.scene')", ""},
        {"x.chore", "ChoreRemoveAgent('x.chore', 'y')", "false"},
        {"x.chore", "ChorePlay('x.chore')", "nil"},
        {"x.wbox", "WalkBoxesSetVertexPos('x.wbox', 0, {x = 1, y = 2, z = 3})", ""},
        {"x.imap", "InputMapperSetEvent('x.imap', 0, 1)", ""},
        {"x.d3dmesh", "MeshGetDiffuseTexture('x.d3dmesh')", "nil"},
    };
    for (const char* name : {"x.dlg", "x.scene", "x.chore", "x.wbox", "x.imap", "x.d3dmesh"})
        Plant(name);
    // Twice: the second time after the cache let go of whatever it could.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.mpCall) + (pass == 0 ? "" : " after EngineFlushCache"));
            console.Clear();
            EXPECT_EQ(Run(std::string("return ") + c.mpCall), c.mpResult);
            EXPECT_EQ(console.Count("is a PropertySet, not a"), 1u);
        }
        Run("EngineFlushCache()");
    }
}

} // namespace
