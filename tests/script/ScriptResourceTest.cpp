// Script values as resources and property sets as script tables, over doubles of the object
// cache and of property sets plugged in through the script links.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "ScriptThreadEnv.h"
#include "foundation/Color.h"
#include "foundation/Vector3.h"
#include "meta/MetaIntrinsicTypes.h"
#include "script/ScriptRegistration.h"
#include "script/ScriptTextForms.h"

namespace {

using scripttest::Lines;

// Type descriptions of the doubles; only their identity and extension matter here.
MetaClassDescription gEntryType;
MetaClassDescription gPropType;
MetaClassDescription gChoreType;
MetaClassDescription gHandleToProp;
MetaClassDescription gVector3Type;
MetaClassDescription gColorType;
MetaClassDescription gArrayType;

struct FakeKey {
    MetaClassDescription* type = nullptr;
    float f = 0.0f;
    int i = 0;
    bool b = false;
    String s;
    Vector3 v;
    Color c;
    HandleObjectInfo* entry = nullptr;
    DCArray<int> list;  // containers count the script values that hold them
    bool held = false;
    std::string fromText;

    void* Storage()
    {
        if (type == GetMetaClassDescription<float>())
            return &f;
        if (type == GetMetaClassDescription<int>())
            return &i;
        if (type == GetMetaClassDescription<bool>())
            return &b;
        if (type == GetMetaClassDescription<String>())
            return &s;
        if (type == &gVector3Type)
            return &v;
        if (type == &gColorType)
            return &c;
        if (type == &gArrayType)
            return &list;
        return &entry;
    }
};

struct FakeSet {
    std::map<uint64_t, FakeKey> keys;
    bool changedByScript = false;
    FakeKey& operator[](const char* name) { return keys[Symbol(name).GetCRC()]; }
};

struct FakeEntry {
    std::string name;
    MetaClassDescription* type;
    FakeSet set;
};

std::map<std::string, std::unique_ptr<FakeEntry>> gCache;

FakeEntry* AsFake(HandleObjectInfo* entry) { return reinterpret_cast<FakeEntry*>(entry); }
HandleObjectInfo* AsEntry(FakeEntry* entry) { return reinterpret_cast<HandleObjectInfo*>(entry); }
FakeKey* KeyOf(void* set, Symbol key)
{
    auto& keys = static_cast<FakeSet*>(set)->keys;
    auto it = keys.find(key.GetCRC());
    return it != keys.end() ? &it->second : nullptr;
}

void LinkDoubles()
{
    gChoreType.mpExt = "chore";
    gPropType.mpExt = "prop";
    ScriptLinks& links = GetScriptLinks();
    links.FindOrAddCachedObject = [](const String& name, MetaClassDescription* type) {
        std::unique_ptr<FakeEntry>& slot = gCache[name.c_str()];
        if (!slot)
            slot.reset(new FakeEntry{name.c_str(), type, {}});
        return AsEntry(slot.get());
    };
    links.GetEntryType = [](HandleObjectInfo* entry) { return AsFake(entry)->type; };
    links.GetEntryObject = [](HandleObjectInfo* entry) -> void* { return &AsFake(entry)->set; };
    links.GetEntryDescription = [] { return &gEntryType; };
    links.GetPropertySetDescription = [] { return &gPropType; };
    links.GetKeyInfo = [](void* set, Symbol key, MetaClassDescription** type, void** value) {
        FakeKey* found = KeyOf(set, key);
        if (found == nullptr)
            return false;
        *type = found->type;
        *value = found->type != nullptr ? found->Storage() : nullptr;
        return true;
    };
    links.MarkKeyHeld = [](void* set, Symbol key) { KeyOf(set, key)->held = true; };
    links.MarkChangedByScript = [](void* set) { static_cast<FakeSet*>(set)->changedByScript = true; };
    links.SetKeyValue = [](void* set, Symbol key, const void* value, MetaClassDescription* type) {
        FakeKey* found = KeyOf(set, key);
        if (found == nullptr || found->type != type)
            return;
        if (type == GetMetaClassDescription<String>())
            found->s = *static_cast<const String*>(value);
        else if (type == GetMetaClassDescription<float>())
            found->f = *static_cast<const float*>(value);
        else if (type == GetMetaClassDescription<int>())
            found->i = *static_cast<const int*>(value);
        else if (type == GetMetaClassDescription<bool>())
            found->b = *static_cast<const bool*>(value);
        else if (type == &gVector3Type)
            found->v = *static_cast<const Vector3*>(value);
        else if (type == &gColorType)
            found->c = *static_cast<const Color*>(value);
    };
    links.SetKeyFromText = [](void* set, Symbol key, const char* text) { KeyOf(set, key)->fromText = text; };
    links.SetKeyHandle = [](void* set, Symbol key, MetaClassDescription*, HandleObjectInfo* entry) { KeyOf(set, key)->entry = entry; };
    links.GetHandleResourceType = [](MetaClassDescription* type) { return type == &gHandleToProp ? &gPropType : nullptr; };
    gArrayType.mFlags = MetaFlag_Container;
}

int luaTestChoreHandle(lua_State* L)
{
    HandleObjectInfo* entry = ScriptManager::ToHandleEntry(L, 1, &gChoreType);
    lua_settop(L, 0);
    lua_pushstring(L, entry != nullptr ? AsFake(entry)->name.c_str() : "empty");
    return 1;
}

ScriptFunctionGroup sResourceGroup;
ScriptRegistration sChoreHandle(sResourceGroup, luaTestChoreHandle, "TestChoreHandle");

class ScriptResources : public scripttest::ScriptThreadEnv {
protected:
    void SetUp() override
    {
        ScriptThreadEnv::SetUp();
        LinkDoubles();
    }
    void TearDown() override
    {
        ScriptThreadEnv::TearDown();
        gCache.clear();
    }
    scripttest::DescriptionHookOverride<Vector3> mVector3Hook{[] { return &gVector3Type; }};
    scripttest::DescriptionHookOverride<Color> mColorHook{[] { return &gColorType; }};
    // The script table of the cache entry of name, as a global.
    FakeEntry* Expose(const char* name, MetaClassDescription* type, const char* global)
    {
        HandleObjectInfo* entry = GetScriptLinks().FindOrAddCachedObject(String(name), type);
        lua_State* L = ScriptManager::GetLuaState();
        ScriptObject::GetForObject(entry, &gEntryType)->Push(L);
        lua_setglobal(L, global);
        return AsFake(entry);
    }
};

TEST_F(ScriptResources, NamesAndResourceObjectsBecomeHandlesOfTheirTypeOnly)
{
    Expose("walk.chore", &gChoreType, "walk");
    Expose("sheet.prop", &gPropType, "sheet");
    const struct {
        const char* argument;
        const char* entry;
        const char* report;
    } cases[] = {
        {"'run'", "run.chore", ""},
        {"'run.anm'", "run.chore", ""},
        {"walk", "walk.chore", ""},
        {"sheet", "empty", "test:1: Resource is not of the requested type."},
        {"{}", "empty", "test:1: Parameter at index 1 is not a valid Zarn object! (no script object)"},
        {"nil", "empty", ""},
    };
    for (const auto& c : cases) {
        mCapture.Clear();
        ASSERT_EQ(Run(std::string("r = TestChoreHandle(") + c.argument + ")"), "") << c.argument;
        EXPECT_EQ(Global("r"), c.entry) << c.argument;
        EXPECT_EQ(LinesOn("ScriptError"), c.report[0] != '\0' ? Lines{c.report} : Lines{}) << c.argument;
    }
    EXPECT_EQ(gCache["run.chore"]->type, &gChoreType);
}

TEST_F(ScriptResources, PropertySetKeysAreWrittenAsFieldsByTheirType)
{
    FakeEntry* props = Expose("sheet.prop", &gPropType, "p");
    Expose("other.prop", &gPropType, "other");
    Expose("walk.chore", &gChoreType, "walk");
    FakeSet& set = props->set;
    set["Speed"].type = GetMetaClassDescription<float>();
    set["Count"].type = GetMetaClassDescription<int>();
    set["Name"].type = GetMetaClassDescription<String>();
    set["Flag"].type = GetMetaClassDescription<bool>();
    set["Where"].type = &gVector3Type;
    set["Tint"].type = &gColorType;
    set["Sheet"].type = &gHandleToProp;

    const struct {
        const char* chunk;
        std::function<std::string()> stored;
        const char* expected;
        const char* report;
    } cases[] = {
        {"p.Speed = 2.5", [&] { return std::to_string(set["Speed"].f); }, "2.500000", ""},
        {"p.Speed = '4.5'", [&] { return std::to_string(set["Speed"].f); }, "4.500000", ""},
        {"p.Count = -3.9", [&] { return std::to_string(set["Count"].i); }, "-3", ""},
        {"p.Name = 12", [&] { return std::string(set["Name"].s.c_str()); }, "12", ""},
        {"p.Name = '007'", [&] { return std::string(set["Name"].s.c_str()); }, "007", ""},
        {"p.Name = 'hello'", [&] { return set["Name"].fromText; }, "hello", ""},
        {"p.Flag = true", [&] { return std::to_string(set["Flag"].b); }, "1", ""},
        {"p.Where = 5", [&] { return std::string(ScriptTextForms::WriteVector3(set["Where"].v).c_str()); },
         "0.000000,0.000000,0.000000", ""},
        {"p.Where = '1 2 3'", [&] { return set["Where"].fromText; }, "1 2 3", ""},
        {"p.Where = {x = 1, y = 2}", [&] { return std::string(ScriptTextForms::WriteVector3(set["Where"].v).c_str()); },
         "1.000000,2.000000,0.000000", ""},
        {"p.Tint = {r = 1}", [&] { return std::string(ScriptTextForms::WriteColor(set["Tint"].c).c_str()); },
         "1.000000,0.000000,0.000000,0.000000", ""},
        {"p.Sheet = other", [&] { return set["Sheet"].entry ? AsFake(set["Sheet"].entry)->name : "empty"; }, "other.prop", ""},
        {"p.Sheet = walk", [&] { return set["Sheet"].entry ? AsFake(set["Sheet"].entry)->name : "empty"; }, "empty",
         "test:1: Resource is not of the requested type."},
        {"p.Speed = {}", [&] { return std::to_string(set["Speed"].f); }, "4.500000", "test:1 Property value not a supported type!"},
        {"p.Missing = 1", [&] { return std::to_string(set.keys.count(Symbol("Missing").GetCRC())); }, "0",
         "Key \"Missing\" not found in property set"},
    };
    for (const auto& c : cases) {
        mCapture.Clear();
        ASSERT_EQ(Run(c.chunk), "") << c.chunk;
        EXPECT_EQ(c.stored(), c.expected) << c.chunk;
        EXPECT_EQ(LinesOn("ScriptError"), c.report[0] != '\0' ? Lines{c.report} : Lines{}) << c.chunk;
    }
    EXPECT_TRUE(set.changedByScript);
}

TEST_F(ScriptResources, PropertySetKeysAreReadAsFields)
{
    FakeEntry* props = Expose("sheet.prop", &gPropType, "p");
    FakeSet& set = props->set;
    set["Speed"].type = GetMetaClassDescription<float>();
    set["Speed"].f = 1.5f;
    set["Label"].type = GetMetaClassDescription<String>();
    set["Label"].s = "door";
    set["Untyped"];
    set["List"].type = &gArrayType;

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
    ASSERT_EQ(mCapture.Lines().size(), 1u);
    EXPECT_EQ(mCapture.Lines()[0].text, "test:1:Property Value Key \"\" was not found.");
    EXPECT_EQ(mCapture.Lines()[0].channel, "");

    EXPECT_FALSE(set["List"].held);
    ASSERT_EQ(Run("r = type(p.List)"), "");
    EXPECT_TRUE(set["List"].held);
}

MetaClassDescription gAgentType;
HandleObjectInfo* gAgentProps = nullptr;

TEST_F(ScriptResources, AnAgentTableCarriesItsPropertiesAsATable)
{
    FakeEntry* props = Expose("hero.prop", &gPropType, "unused");
    props->set["Speed"].type = GetMetaClassDescription<float>();
    props->set["Speed"].f = 3.0f;
    gAgentProps = AsEntry(props);
    ScriptLinks& links = GetScriptLinks();
    links.GetAgentDescription = [] { return &gAgentType; };
    links.PushAgentProperties = [](lua_State* L, void*) { ScriptObject::GetForObject(gAgentProps, &gEntryType)->Push(L); };
    links.GetAgentName = [](void*) { return "Hero"; };

    int agent = 0;
    ScriptObject::GetForAgent(&agent)->Push(ScriptManager::GetLuaState());
    lua_setglobal(ScriptManager::GetLuaState(), "hero");
    ASSERT_EQ(Run("hero.mProps.Speed = hero.mProps.Speed * 2"), "");
    EXPECT_EQ(props->set["Speed"].f, 6.0f);

    // Input events name the agent under them.
    ASSERT_EQ(Run("function OnInput(e) print(e.agentName, e.agent == hero) end"), "");
    const int ref = ScriptManager::GetFunctionRef(String("OnInput"));
    ScriptManager::CallFunctionRefWithEvent(ref, 1, 0, 0.0f, 0.0f, &agent, 0);
    EXPECT_EQ(LinesOn("ScriptOutput"), Lines{"Herotrue"});
    ScriptManager::ReleaseRef(ref);

    // The agent's own code can end its record at once; scripts keep a table that is no object.
    ScriptObject::Delete(ScriptObject::Find(&agent).Get());
    EXPECT_EQ(Command("hero.mProps"), std::vector<std::string>{"nil"});
}

} // namespace
