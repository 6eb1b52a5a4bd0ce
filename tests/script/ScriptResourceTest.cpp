// Script values as resources and property sets as script tables, over the real object cache and
// real property sets.

#include <gtest/gtest.h>

#include <functional>

#include "PropertyScriptEnv.h"
#include "foundation/Color.h"
#include "foundation/Vector3.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "script/ScriptRegistration.h"
#include "script/ScriptTextForms.h"

namespace {

// Puts cached resources and property sets into Lua as tables, runs chunks that pass, read or write
// them, and then checks the stored values and the reported errors on the C++ side. This type gives
// the tests a resource type of their own, with its own file extension, so that a property set
// handed to TestChoreHandle is a resource of the wrong type. Tables have to be made globals before
// a chunk names them, and the write tests call Drain before they look at what was stored.
struct ScriptTestChore {
    int mLength = 0;
};

} // namespace

// A specialization belongs to the namespace of its template and must come before the first use of
// the type's description, so the unnamed namespace is closed above and opened again below.
template <>
struct MetaType<ScriptTestChore> {
    static const char* TypeInfoName() { return "class ScriptTestChore"; }
    // Written without a dot. This is the extension that turns the script names 'run' and 'run.anm'
    // into run.chore.
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "chore"; }
};

namespace {

using scripttest::Lines;

int luaTestChoreHandle(lua_State* L)
{
    HandleObjectInfo* entry = ScriptManager::ToHandleEntry(L, 1, GetMetaClassDescription<ScriptTestChore>());
    // The arguments are dropped once the entry is found, so the text pushed next is the only value
    // on the stack and the one result.
    lua_settop(L, 0);
    // A null entry becomes the word empty, which lets the cases tell a refused argument from a
    // handle with a name.
    lua_pushstring(L, entry != nullptr ? entry->GetName().c_str() : "empty");
    return 1;
}

ScriptFunctionGroup sResourceGroup;
ScriptRegistration sChoreHandle(sResourceGroup, luaTestChoreHandle, "TestChoreHandle");

class ScriptResources : public scripttest::PropertyScriptEnv {
protected:
    void SetUp() override
    {
        PropertyScriptEnv::SetUp();
        // Asked for in every set-up, so no test depends on an earlier one having described these
        // types.
        GetMetaClassDescription<ScriptTestChore>();
        GetMetaClassDescription<Color>();
        GetMetaClassDescription<DCArray<int>>();
    }
    // The script table of the cache entry of name (loaded or not), as a global.
    HandleObjectInfo* Expose(const char* name, const char* global)
    {
        // No type is passed here, only a name.
        Ptr<HandleObjectInfo> entry = mpCache->FindOrAddCachedObject(String(name), nullptr);
        lua_State* L = ScriptManager::GetLuaState();
        // Push leaves the table on the stack and lua_setglobal takes it off again, so the stack
        // ends as it began.
        ScriptObject::GetForObject(entry.Get(), ScriptCacheLinks::GetEntryDescription())->Push(L);
        lua_setglobal(L, global);
        // The local Ptr ends here, so the caller gets a plain pointer that holds no reference.
        return entry.Get();
    }
};

TEST_F(ScriptResources, NamesAndResourceObjectsBecomeHandlesOfTheirTypeOnly)
{
    Expose("walk.chore", "walk");
    Make("sheet.prop");
    // A name gets the type's extension, replacing one it already has. A resource of another type
    // and a plain table are each reported, while nil gives an empty handle without a word.
    const struct {
        const char* argument;
        const char* entry;
        const char* report;
    } cases[] = {
        {"'run'", "run.chore", ""},
        {"'run.anm'", "run.chore", ""},
        {"walk", "walk.chore", ""},
        {"sheet", "empty", "test:1: TestChoreHandle: Resource is not of the requested type."},
        {"{}", "empty", "test:1: TestChoreHandle: Parameter at index 1 is not a valid Zarn object! (no script object)"},
        {"nil", "empty", ""},
    };
    for (const auto& c : cases) {
        mCapture.Clear();
        ASSERT_EQ(Run(std::string("r = TestChoreHandle(") + c.argument + ")"), "") << c.argument;
        EXPECT_EQ(Global("r"), c.entry) << c.argument;
        // An empty report means no error line at all, not one empty line. Run has also returned no
        // error, so a wrong argument is reported but does not stop the script.
        EXPECT_EQ(LinesOn("ScriptError"), c.report[0] != '\0' ? Lines{c.report} : Lines{}) << c.argument;
    }
    Ptr<HandleObjectInfo> run = mpCache->FindOrAddCachedObject(String("run.chore"), nullptr);
    EXPECT_EQ(run->GetClassDescription(), GetMetaClassDescription<ScriptTestChore>());
}

TEST_F(ScriptResources, PropertySetKeysAreWrittenAsFieldsByTheirType)
{
    PropertySet& set = Make("p.prop");
    Make("other.prop");
    Expose("walk.chore", "walk");
    // The value stored first fixes the type of each key, and the script writes below are converted
    // to it.
    set.SetKeyValue(Symbol("Speed"), 0.0f);
    set.SetKeyValue(Symbol("Count"), 0);
    set.SetKeyValue(Symbol("Name"), String());
    set.SetKeyValue(Symbol("Flag"), false);
    set.SetKeyValue(Symbol("Where"), Vector3());
    set.SetKeyValue(Symbol("Tint"), Color());
    set.SetKeyValue(Symbol("Sheet"), Handle<PropertySet>());
    Drain();

    // The second argument picks the type to read, as 0.0f does for a float, and is also the
    // variable that GetKeyValue fills.
    const auto value = [&set]<class T>(const char* key, T stored) {
        set.GetKeyValue(Symbol(key), stored);
        return stored;
    };
    const auto sheet = [&] {
        const Handle<PropertySet> h = value("Sheet", Handle<PropertySet>());
        return h.IsEmpty() ? std::string("empty") : std::string(h.GetObjectName().c_str());
    };
    // The cases share one set and run in order, so some rest on earlier ones. Speed stays 4.5 when
    // a table is refused, Where loses its z of 3 when a table gives only x and y, and Sheet goes
    // from other.prop to empty when given a chore. Count takes -3.9 as -3, cut towards zero, and a
    // write to Missing adds no key.
    const struct {
        const char* chunk;
        // A function rather than a value, because the key must be read after the chunk has run,
        // not while this table is built.
        std::function<std::string()> stored;
        const char* expected;
        const char* report;
    } cases[] = {
        {"p.Speed = 2.5", [&] { return std::to_string(value("Speed", 0.0f)); }, "2.500000", ""},
        {"p.Speed = '4.5'", [&] { return std::to_string(value("Speed", 0.0f)); }, "4.500000", ""},
        {"p.Count = -3.9", [&] { return std::to_string(value("Count", 0)); }, "-3", ""},
        {"p.Name = 12", [&] { return std::string(value("Name", String()).c_str()); }, "12", ""},
        {"p.Name = '007'", [&] { return std::string(value("Name", String()).c_str()); }, "007", ""},
        {"p.Name = 'hello'", [&] { return std::string(value("Name", String()).c_str()); }, "hello", ""},
        {"p.Flag = true", [&] { return std::to_string(value("Flag", false)); }, "1", ""},
        {"p.Where = 5", [&] { return std::string(ScriptTextForms::WriteVector3(value("Where", Vector3())).c_str()); },
         "0.000000,0.000000,0.000000", ""},
        {"p.Where = '1,2,3'", [&] { return std::string(ScriptTextForms::WriteVector3(value("Where", Vector3())).c_str()); },
         "1.000000,2.000000,3.000000", ""},
        {"p.Where = {x = 1, y = 2}", [&] { return std::string(ScriptTextForms::WriteVector3(value("Where", Vector3())).c_str()); },
         "1.000000,2.000000,0.000000", ""},
        {"p.Tint = {r = 1}", [&] { return std::string(ScriptTextForms::WriteColor(value("Tint", Color())).c_str()); },
         "1.000000,0.000000,0.000000,0.000000", ""},
        {"p.Sheet = other", sheet, "other.prop", ""},
        {"p.Sheet = walk", sheet, "empty", "test:1: Resource is not of the requested type."},
        {"p.Speed = {}", [&] { return std::to_string(value("Speed", 0.0f)); }, "4.500000", "test:1 Property value not a supported type!"},
        {"p.Missing = 1", [&] { return std::to_string(set.GetKeyInfo(Symbol("Missing"), false, true) != nullptr); }, "0",
         "Key \"Missing\" not found in property set \"p.prop\""},
    };
    for (const auto& c : cases) {
        mCapture.Clear();
        ASSERT_EQ(Run(c.chunk), "") << c.chunk;
        Drain();
        EXPECT_EQ(c.stored(), c.expected) << c.chunk;
        EXPECT_EQ(LinesOn("ScriptError"), c.report[0] != '\0' ? Lines{c.report} : Lines{}) << c.chunk;
    }
    // Other flags may be set too, so only this bit is tested.
    EXPECT_NE(set.mPropertyFlags.Get() & PropertySet::eWantedInSaves, 0u);
}

TEST_F(ScriptResources, PropertySetKeysAreReadAsFields)
{
    PropertySet& set = Make("p.prop");
    set.SetKeyValue(Symbol("Speed"), 1.5f);
    set.SetKeyValue(Symbol("Label"), String("door"));
    // This key is made without a value, unlike its neighbours, to see what a script gets when it
    // reads one.
    set.GetKeyInfo(Symbol("Untyped"), true, false);
    set.SetKeyValue(Symbol("List"), DCArray<int>());
    Drain();

    // rawget skips the metatable and finds nil, so the values are looked up in the set on each
    // read and are not fields stored in the Lua table.
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {{"p.Speed", "1.5"}, {"p.Label", "door"}, {"p.Missing", "nil"}, {"p[1]", "nil"}, {"rawget(p, 'Speed')", "nil"}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run(std::string("r = ") + c.expression), "") << c.expression;
        EXPECT_EQ(Global("r"), c.value) << c.expression;
    }
    mCapture.Clear();
    ASSERT_EQ(Run("r = p.Untyped"), "");
    EXPECT_EQ(Global("r"), "nil");
    // This line is on a channel with an empty name, so the whole capture is checked; the size is
    // asserted first because the next checks index into it.
    ASSERT_EQ(mCapture.Lines().size(), 1u);
    EXPECT_EQ(mCapture.Lines()[0].text, "test:1:Property Value Key \"\" was not found.");
    EXPECT_EQ(mCapture.Lines()[0].channel, "");

    // Looks the key up afresh at each call, so the same check serves before and after the script's
    // read. List was stored above, so the pointer is not null.
    const auto held = [&set] {
        return (set.GetKeyInfo(Symbol("List"), false, false)->mFlags & PropertySet::KeyInfo::eScriptHoldsContainer) != 0;
    };
    EXPECT_FALSE(held());
    // Just reading the field sets the flag; the script neither keeps nor changes the container.
    ASSERT_EQ(Run("r = type(p.List)"), "");
    EXPECT_TRUE(held());
}

MetaClassDescription gAgentType;
HandleObjectInfo* gAgentProps = nullptr;

TEST_F(ScriptResources, AnAgentTableCarriesItsPropertiesAsATable)
{
    PropertySet& props = Make("hero.prop");
    props.SetKeyValue(Symbol("Speed"), 3.0f);
    Drain();
    gAgentProps = mSets.back().GetHandleObjectInfo();
    mScriptJoints->GetAgentDescription = [] { return &gAgentType; };
    // The agent pointer is ignored: whichever agent is asked about, the script gets the table of
    // hero.prop.
    mScriptJoints->PushAgentProperties = [](lua_State* L, void*) {
        ScriptObject::GetForObject(gAgentProps, ScriptCacheLinks::GetEntryDescription())->Push(L);
    };
    mScriptJoints->GetAgentName = [](void*) { return "Hero"; };

    // Only the address of this int matters, as the agent's identity; the functions set above never
    // look behind it.
    int agent = 0;
    ScriptObject::GetForAgent(&agent)->Push(ScriptManager::GetLuaState());
    lua_setglobal(ScriptManager::GetLuaState(), "hero");
    ASSERT_EQ(Run("hero.mProps.Speed = hero.mProps.Speed * 2"), "");
    float speed = 0.0f;
    EXPECT_TRUE(props.GetKeyValue(Symbol("Speed"), speed));
    // 3 times 2, read and written back through the agent's table; both are exact as floats, so
    // plain equality holds.
    EXPECT_EQ(speed, 6.0f);

    // Input events name the agent under them.
    ASSERT_EQ(Run("function OnInput(e) print(e.agentName, e.agent == hero) end"), "");
    const int ref = ScriptManager::GetFunctionRef(String("OnInput"));
    ScriptManager::CallFunctionRefWithEvent(ref, 1, 0, 0.0f, 0.0f, &agent, 0);
    // print puts nothing between its arguments, so the name Hero and the result true run together.
    // The true shows that the event carries an agent equal to the global hero.
    EXPECT_EQ(LinesOn("ScriptOutput"), Lines{"Herotrue"});
    // The reference keeps the Lua function alive until it is given back, so it is released only
    // after the call.
    ScriptManager::ReleaseRef(ref);

    // The agent's own code can end its record at once; scripts keep a table that is no object.
    ScriptObject::Delete(ScriptObject::Find(&agent).Get());
    // The global hero is still a table after the delete, so indexing it gives nil instead of
    // raising an error.
    EXPECT_EQ(Command("hero.mProps"), std::vector<std::string>{"nil"});
}

} // namespace
