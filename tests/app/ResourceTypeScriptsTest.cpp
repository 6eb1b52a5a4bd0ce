// Scripts reach the described resource types by extension (Create, Load) and make property keys
// of every described type by name (PropertyCreate).
#include "EngineScriptFixture.h"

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
