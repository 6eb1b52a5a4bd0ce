// Script files through the file system's real chain of directories: data folders, archives that
// a folder scan mounts (enciphered archives too), the nearest directory winning, and names that
// would leave the mounted folders refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ScriptTestEnv.h"
#include "foundation/ThreadScratch.h"
#include "resources/ArchiveTestUtil.h"

namespace {

using archive_test::Bytes;
using Lines = std::vector<std::string>;

Bytes PlainScript(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes EncipheredScript(const std::string& text)
{
    return PlainScript(scripttest::Encipher(text));
}

// 3001 bytes: spans three chunks of a 1 KB archive and ends in one byte past whole cipher blocks.
std::string DeepScript()
{
    std::string text = "which = 'deep' return 'deep result' --[[";
    text += std::string(3001 - text.size() - 2, 'x') + "]]";
    return text;
}

// A game folder: "Localized" in front of "Pack", which holds scripts, a sub-folder and archives
// (one plain, one chunked and enciphered in the sub-folder). The test environment's own folder,
// the parent of the game, holds a script that no name may reach.
class ScriptChain : public scripttest::ScriptEnv {
protected:
    void SetUp() override
    {
        ScriptEnv::SetUp();
        mFileSys.RemoveDirectoryA(mDirectory);
        std::filesystem::create_directories(mHost + "/game/Localized");
        std::filesystem::create_directories(mHost + "/game/Pack/Sub");
        WriteScript("secret.lenc", "which = 'escaped'");
        WriteFile("secret.lua", "which = 'escaped'");
        WriteScript("game/Localized/shared.lenc", "which = 'localized'");
        WriteScript("game/Pack/shared.lenc", "which = 'pack'");
        WriteScript("game/Pack/hidden.lenc", "which = 'folder'");
        WriteFile("game/Pack/Sub/nested.lua", "which = 'sub folder'");

        ASSERT_TRUE(archive_test::BuildFromMemory(
            String((mHost + "/game/Pack/Data.kzarch").c_str()),
            {{"hidden.lenc", EncipheredScript("which = 'archive'")},
             {"archived.lenc", EncipheredScript("fromDeep = dofile('deep.lua') which = 'archived'")},
             {"plainarch.lua", PlainScript("which = 'plain in archive'")},
             {"system.lenc", EncipheredScript("systemRan = (systemRan or 0) + 1")}},
            {}));
        archive_test::BuildOptions chunked;
        chunked.dataMode = KZArchive::kDataModeChunked;
        chunked.chunkSizeKB = 1;
        chunked.enciphered = true;
        ASSERT_TRUE(archive_test::BuildFromMemory(String((mHost + "/game/Pack/Sub/deep.kzarch").c_str()),
                                                  {{"deep.lenc", EncipheredScript(DeepScript())}}, chunked));

        mLocalized = std::make_unique<DirectoryWin32>(String("c:\\game\\localized\\"),
                                                      String((mHost + "/game/Localized").c_str()));
        mPack = std::make_unique<DirectoryWin32>(String("c:\\game\\pack\\"), String((mHost + "/game/Pack").c_str()), true);
        mFileSys.AddDirectory(mPack.get(), true);
        mFileSys.AddDirectory(mLocalized.get(), true);
        mPack->ScanSubArchives();
        ASSERT_TRUE(ScriptManager::CreateState());
        mCapture.Clear();
    }
    void TearDown() override
    {
        ScriptManager::Shutdown();
        mFileSys.RemoveDirectoryA(mLocalized.get());
        mFileSys.RemoveDirectoryA(mPack.get());
        mLocalized.reset();
        mPack.reset();
        ScriptEnv::TearDown();
    }

    // Compiles with the runtime's own file loader and runs the result; the global "which"
    // afterwards, or the load error.
    std::string LoadAndRun(const std::string& name)
    {
        lua_State* L = ScriptManager::GetLuaState();
        lua_pushnil(L);
        lua_setglobal(L, "which");
        std::string result;
        if (luaL_loadfile(L, name.c_str()) != 0)
            result = std::string("file error: ") + lua_tostring(L, -1);
        else if (lua_pcall(L, 0, 0, 0) != 0)
            result = std::string("run error: ") + lua_tostring(L, -1);
        else
            result = Global("which");
        lua_settop(L, 0);
        return result;
    }

    std::unique_ptr<DirectoryWin32> mLocalized;
    std::unique_ptr<DirectoryWin32> mPack;
};

TEST_F(ScriptChain, ScriptsLoadFromFoldersAndArchivesNearestFirst)
{
    const struct {
        const char* name;
        const char* which;
    } cases[] = {
        {"shared.lua", "localized"},         // in two folders of the chain: the front one wins
        {"SHARED.LUA", "localized"},
        {"hidden.lua", "folder"},            // a folder's own file hides its archive's
        {"archived.lua", "archived"},        // enciphered, in an archive
        {"plainarch.lua", "plain in archive"},
        {"deep.lua", "deep"},                // enciphered, in an enciphered chunked archive
        {"nested.lua", "sub folder"},
        {"nothing.lua", "file error: cannot read nothing.lua: No such file or directory"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadAndRun(c.name), c.which) << c.name;
        EXPECT_FALSE(TempBufferIsLocked()) << c.name;
    }
    EXPECT_EQ(Global("fromDeep"), "deep result");
    EXPECT_TRUE(LinesOn("FileSystem").empty());
}

TEST_F(ScriptChain, NamesThatWouldLeaveTheMountedFoldersAreRefused)
{
    const std::string absolute = mHost + "/secret.lua";
    const std::string names[] = {
        "..\\..\\secret.lua", "../../secret.lua", "Sub\\..\\..\\..\\secret.lua", "..\\..\\secret",
        absolute, "c:\\game\\..\\secret.lua", "\\secret.lua",
    };
    for (const std::string& name : names) {
        mCapture.Clear();
        EXPECT_EQ(LoadAndRun(name).rfind("file error: cannot read ", 0), 0u) << name;
        EXPECT_NE(mCapture.Count("Refused the file name"), 0u) << name;
        // The same names from scripts, through every way a script loads a file.
        const std::string quoted = "[[" + name + "]]";
        EXPECT_NE(Run("dofile(" + quoted + ")").find("cannot read"), std::string::npos) << name;
        EXPECT_EQ(Run("local f, e = loadfile(" + quoted + ") assert(f == nil and e:find('cannot read'))"), "") << name;
        EXPECT_NE(Run("require(" + quoted + ")").find("no script"), std::string::npos) << name;
        EXPECT_EQ(Global("which"), "nil") << name;
    }
}

TEST_F(ScriptChain, TheSystemFileQueuedScriptsAndCommandsComeThroughTheChain)
{
    scripttest::Prefs()["LUA System File"] = "system.lua";
    ScriptManager::QueueScript(String("archived.lua"), false);
    EXPECT_TRUE(ScriptManager::StartQueuedScript());
    EXPECT_EQ(Global("systemRan"), "1");
    EXPECT_EQ(Global("which"), "archived");
    EXPECT_EQ(Global("fromDeep"), "deep result");
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), "archived.lua");
    EXPECT_TRUE(LinesOn("ScriptError").empty());

    EXPECT_TRUE(ScriptManager::DoLoad(String("hidden.lua")));
    EXPECT_EQ(Global("which"), "folder");
    EXPECT_EQ(Command("dofile('deep.lua')"), Lines{"deep result"});
    mCapture.Clear();
    EXPECT_EQ(Command("dofile('deep.lua'"), Lines{"FAILED"});
    EXPECT_EQ(mCapture.Count("Command \"dofile('deep.lua'\" failed to compile."), 1u);
}

} // namespace
