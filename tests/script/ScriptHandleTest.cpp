// Typed handles from script values through the real object cache.

#include <gtest/gtest.h>

#include "ScriptThreadEnv.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptHandles.h"
#include "script/ScriptRegistration.h"

namespace {

// Checks that a handle typed for one resource type stays empty when a script passes a resource of
// another. Two types get descriptions with different extensions, and a registered script function
// turns its argument into a handle of the first type and returns the object's name or "empty". The
// test places cache entries in script globals, then compares that name and the reported error for
// each kind of argument.
struct ScriptTestClip {
    int mFrames = 0;
};
struct ScriptTestSheet {
    int mRows = 0;
};

} // namespace

template <>
struct MetaType<ScriptTestClip> {
    static const char* TypeInfoName() { return "class ScriptTestClip"; }
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "sclip"; }
};
template <>
struct MetaType<ScriptTestSheet> {
    static const char* TypeInfoName() { return "class ScriptTestSheet"; }
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "ssheet"; }
};

namespace {

using scripttest::Lines;

int luaTestClipHandle(lua_State* L)
{
    const Handle<ScriptTestClip> handle = ScriptManager::ToHandle<ScriptTestClip>(L, 1);
    lua_settop(L, 0);
    lua_pushstring(L, handle.IsEmpty() ? "empty" : handle.GetObjectName().c_str());
    return 1;
}

ScriptFunctionGroup sHandleGroup;
// Must stay below the group it takes, since namespace-scope objects in one file are constructed in
// order of declaration.
ScriptRegistration sClipHandle(sHandleGroup, luaTestClipHandle, "TestClipHandle");

class ScriptHandles : public scripttest::ScriptThreadEnv {
protected:
    void SetUp() override
    {
        ScriptThreadEnv::SetUp();
        GetMetaClassDescription<ScriptTestClip>();
        GetMetaClassDescription<ScriptTestSheet>();
    }
    void Expose(const char* name, const char* global)
    {
        Ptr<HandleObjectInfo> entry = mCache.FindOrAddCachedObject(String(name), nullptr);
        lua_State* L = ScriptManager::GetLuaState();
        ScriptObject::GetForObject(entry.Get(), ScriptCacheLinks::GetEntryDescription())->Push(L);
        lua_setglobal(L, global);
    }

    ObjCacheMgr mCache;
};

TEST_F(ScriptHandles, AHandleOfOneTypeNeverReachesAResourceOfAnother)
{
    Expose("walk.sclip", "walk");
    Expose("table.ssheet", "sheet");
    // A string takes the requested type's extension, so 'run.ssheet' yields run.sclip, while a
    // cache entry keeps its own type and is refused if that differs. Both nil and a plain table
    // give an empty handle, but only the table is reported.
    const struct {
        const char* argument;
        const char* name;
        const char* report;
    } cases[] = {
        {"'run'", "run.sclip", ""},
        {"'run.ssheet'", "run.sclip", ""},
        {"walk", "walk.sclip", ""},
        {"sheet", "empty", "test:1: TestClipHandle: Resource is not of the requested type."},
        {"{}", "empty", "test:1: TestClipHandle: Parameter at index 1 is not a valid Zarn object! (no script object)"},
        {"nil", "empty", ""},
    };
    for (const auto& c : cases) {
        mCapture.Clear();
        // Refusal raises no script error, so Run returns an empty string even for the reported
        // cases.
        ASSERT_EQ(Run(std::string("r = TestClipHandle(") + c.argument + ")"), "") << c.argument;
        EXPECT_EQ(Global("r"), c.name) << c.argument;
        EXPECT_EQ(LinesOn("ScriptError"), c.report[0] != '\0' ? Lines{c.report} : Lines{}) << c.argument;
    }
    // Nothing exposed this name, so the conversion from a string must have added the entry.
    EXPECT_TRUE(mCache.IsCached(String("run.sclip")));
}

} // namespace
