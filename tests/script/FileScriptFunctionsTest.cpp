// The file script functions over folders on disk: the special and current folders, completion,
// searches, existence, deleting, copying, access, name texts and the working folder, with what
// they refuse to reach.

#include <gtest/gtest.h>

#include "PropertyScriptEnv.h"
#include "os/ProcessPaths.h"
#include "meta/DirectoryWin32.h"
#include "joints/ScopedJoints.h"
#include "resources/ResourcesJoints.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

using scripttest::Lines;
namespace fs = std::filesystem;

void WriteAt(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class FileScripts : public scripttest::PropertyScriptEnv {
protected:
    void SetUp() override
    {
        PropertyScriptEnv::SetUp();
        ASSERT_EQ(os::GetCurrentFolder(mStartFolder), os::OsError::Ok);
        mUserHost = MakeFolder("user");
        mExtraHost = MakeFolder("extra");
        mUser = new DirectoryWin32(String("c:\\user\\"), String(mUserHost.c_str()));
        mExtra = new DirectoryWin32(String("c:\\extra\\"), String(mExtraHost.c_str()));
        mFileSys.AddDirectory(mUser, false);
        mFileSys.AddDirectory(mExtra, false);
        mFileSys.SetSpecialDirectory(0, mUser);
        mFileSys.SetSpecialDirectory(1, mExtra);
        WriteFile("a.txt", "a");
        WriteFile("b.txt", "b");
        WriteFile("data.prop", "p");
        fs::create_directory(mHost + "/sub");
        WriteFile("sub/deep.txt", "deep");
        Write(mExtraHost, "extra.txt", "x");
        Write(mUserHost, "slot.save", "s");
        mCapture.Clear();
    }
    void TearDown() override
    {
        os::SetCurrentFolder(mStartFolder);
        PropertyScriptEnv::TearDown();
        for (DirectoryWin32* directory : {mUser, mExtra}) {
            mFileSys.RemoveDirectoryA(directory);
            delete directory;
        }
        std::error_code ec;
        fs::remove_all(mUserHost, ec);
        fs::remove_all(mExtraHost, ec);
    }

    std::string MakeFolder(const char* what)
    {
        std::string pattern = "/tmp/zarn-" + std::string(what) + "-XXXXXX";
        return mkdtemp(pattern.data());
    }
    static void Write(const std::string& folder, const std::string& name, const std::string& bytes)
    {
        WriteAt(folder + "/" + name, bytes);
    }
    bool GameFile(const std::string& name) const { return fs::exists(mHost + "/" + name); }
    static mode_t Mode(const std::string& path)
    {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mode;
    }
    std::string Cwd() const
    {
        std::string cwd;
        os::GetCurrentFolder(cwd);
        return cwd;
    }

    std::string mStartFolder, mUserHost, mExtraHost;
    DirectoryWin32* mUser = nullptr;
    DirectoryWin32* mExtra = nullptr;
    ScopedJoints<ResourcesJoints> mJoints;
};

TEST_F(FileScripts, QueriesAnswerFromTheFileSystem)
{
    // Folders and completed names come in host form.
    const std::string folders = mHost + "/," + mExtraHost + "/," + mUserHost + "/";
    const std::string completed = mHost + "/a.txt," + mExtraHost + "/extra.txt";
    const struct {
        const char* mpChunk;
        const char* mpResult;
    } cases[] = {
        {"FileGetHomeDirectory(), FileGetProjectDirectory(), FileGetUserDirectory()", folders.c_str()},
        {"FileCompleteName('A.TXT'), FileCompleteName('extra.txt')", completed.c_str()},
        // A folder part or drive is kept without a search; a name nobody holds stays as it is.
        {"FileCompleteName('c:\\\\x'), FileCompleteName('nowhere.txt'), FileCompleteName('')", "c:\\x,nowhere.txt,"},
        // Only the part after the last separator is looked for.
        {"FileExists('sub\\\\data.prop'), FileExists('x/extra.txt'), FileExists('a.txt')", "true,true,true"},
        {"FileExists('missing.txt'), FileExists(''), FileExists({})", "false,false,false"},
        {"FileGetFileName('a\\\\b/c'), FileGetFileName('a/b'), FileGetFileName('plain')", "b/c,b,plain"},
        {"FileSetExtention('a.b.c', 'd'), FileSetExtention('a', 'd'), FileSetExtention('x.', 'lua')", "a.b.d,a.d,x.lua"},
        {"FileStripExtention('a'), FileStripExtention('a.b.c'), FileStripExtention(7)", "a,a.b,7"},
        {"FileIsLastErrorCorruptSaveFile(), select('#', FileClearLastErrorCorruptSaveFile())", "false,0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.mpChunk), c.mpResult) << c.mpChunk;
    EXPECT_TRUE(LinesOn("ScriptError").empty());
}

TEST_F(FileScripts, SearchesRunInTheNamedChainFolderOrTheGameDataFolder)
{
    EXPECT_EQ(Eval("FileFindFirst('*.txt', ''), FileFindNext('*.txt'), FileFindNext('*.txt')"), "a.txt,b.txt,nil");
    EXPECT_EQ(Eval("FileGetWorkingDirectory()"), mHost + "/");
    EXPECT_EQ(Eval("FileFindNext('*.txt')"), "nil");
    // By the folder's own name or by its path, without regard to case.
    EXPECT_EQ(Eval("FileFindFirst('*.txt', 'EXTRA'), FileFindNext('*.txt')"), "extra.txt,nil");
    EXPECT_EQ(Eval("FileGetWorkingDirectory()"), mExtraHost + "/");
    EXPECT_EQ(Eval("FileFindFirst('*.SAVE', 'c:\\\\User\\\\')"), "slot.save");
    // The folders the scripts are given name the same folders back, with or without the last slash.
    EXPECT_EQ(Eval("FileFindFirst('*.SAVE', FileGetUserDirectory())"), "slot.save");
    EXPECT_EQ(Eval("FileFindFirst('*.txt', '" + mExtraHost + "')"), "extra.txt");
    // A folder nobody mounted falls back to the game data; folders are not listed.
    EXPECT_EQ(Eval("FileFindFirst('*.prop', 'elsewhere'), FileFindNext('*.prop')"), "data.prop,nil");
    EXPECT_EQ(Eval("FileFindFirst('s*', '')"), "nil");
    EXPECT_EQ(Eval("FileFindFirst('sub\\\\*.txt', '')"), "deep.txt");
    EXPECT_EQ(Eval("FileFindFirst('..\\\\*', '')"), "nil");
}

TEST_F(FileScripts, DeleteAndCopyWorkInTheFolderThatHoldsTheFile)
{
    ASSERT_EQ(Run("FileCopy('extra.txt', 'copy.txt') FileDelete('b.txt')"), "");
    EXPECT_TRUE(fs::exists(mExtraHost + "/copy.txt"));
    EXPECT_FALSE(GameFile("copy.txt"));
    EXPECT_FALSE(GameFile("b.txt"));
    // The new name's folder part is dropped: the copy stays beside its source.
    ASSERT_EQ(Run("FileCopy('a.txt', '..\\\\..\\\\stolen.txt') FileCopy('sub\\\\deep.txt', 'x\\\\y\\\\copy.txt')"), "");
    EXPECT_TRUE(GameFile("stolen.txt"));
    EXPECT_FALSE(fs::exists(fs::path(mHost).parent_path() / "stolen.txt"));
    EXPECT_TRUE(GameFile("sub/copy.txt"));
    EXPECT_TRUE(LinesOn("FileSystem").empty());
    // Neither a missing file nor a name that leaves the folders reaches the disk.
    ASSERT_EQ(Run("FileDelete('missing.txt') FileDelete('..\\\\a.txt') FileCopy('missing.txt', 'm.txt')"), "");
    EXPECT_TRUE(GameFile("a.txt"));
    EXPECT_FALSE(GameFile("m.txt"));
}

TEST_F(FileScripts, ReadOnlyAndWriteableChangeOnlyTheOwnersWritePermission)
{
    const std::string file = mHost + "/a.txt";
    ASSERT_EQ(Run("FileMakeReadOnly('a.txt')"), "");
    EXPECT_EQ(Mode(file) & 0222, 0u);
    EXPECT_NE(Mode(file) & S_IRUSR, 0u);
    ASSERT_EQ(Run("FileMakeWriteable('A.txt')"), "");
    EXPECT_NE(Mode(file) & S_IWUSR, 0u);
    EXPECT_NE(Mode(file) & S_IRUSR, 0u);  // still readable
    EXPECT_EQ(Eval("FileCompleteName('a.txt')"), mHost + "/a.txt");
}

TEST_F(FileScripts, ExistsGlobalLooksAtTheHostInsideTheGameAndSaveFolders)
{
    // The longest path the host search takes: 259 characters.
    const std::string longest(259 - std::string("c:\\game\\").size(), 'n');
    WriteFile(longest, "x");
    WriteFile(longest.substr(1) + "ab", "x");
    const std::string outside = mHost + "-outside.txt";
    WriteAt(outside, "x");
    const struct {
        std::string mPath;
        bool mbExists;
    } cases[] = {
        {"c:\\game\\a.txt", true},
        {"C:/GAME/SUB/DEEP.TXT", true},
        {"c:\\user\\slot.save", true},
        {"c:\\game\\sub", true},
        {"c:\\game", true},
        {"c:\\game\\*.prop", true},
        {"c:\\game\\*.zip", false},
        {"c:\\game\\missing.txt", false},
        {"c:\\game\\..\\..\\etc\\passwd", false},
        {"c:\\extra\\extra.txt", false},  // mounted, but neither game data nor saves
        {mHost + "/a.txt", true},
        {mHost + "/sub/../b.txt", true},
        {outside, false},
        {"/etc/passwd", false},
        {"c:\\game\\" + longest, true},
        {"c:\\game\\" + longest.substr(1) + "ab", false},  // 260 characters
        {"", false},
    };
    lua_State* L = ScriptManager::GetLuaState();
    for (const auto& c : cases) {
        lua_pushlstring(L, c.mPath.data(), c.mPath.size());
        lua_setglobal(L, "path");
        EXPECT_EQ(Eval("FileExistsGlobal(path)"), c.mbExists ? "true" : "false") << c.mPath;
    }
    std::remove(outside.c_str());
}

// A path a script writes names the same file whether it asks if it exists or opens it: "." and ".."
// are taken out as written, never past the folder, whatever the names on the way hold.
TEST_F(FileScripts, ExistsGlobalAndOpenReadAPathAlike)
{
    const std::string leaf = fs::path(mHost).filename().string();
    const struct {
        std::string mPath;
        bool mbThere;
    } cases[] = {
        {mHost + "/sub/../sub/deep.txt", true},
        {mHost + "/./sub//deep.txt", true},
        {mHost + "/sub/../a.txt", true},
        {mHost + "/missing/../a.txt", true},
        {mUserHost + "/sub/../slot.save", true},
        {mHost + "/sub/../../" + leaf + "/a.txt", false},  // leaves the folder on the way
        {mHost + "/../" + leaf + "/a.txt", false},
        {mHost + "/sub/../missing.txt", false},
    };
    lua_State* L = ScriptManager::GetLuaState();
    for (const auto& c : cases) {
        lua_pushlstring(L, c.mPath.data(), c.mPath.size());
        lua_setglobal(L, "path");
        EXPECT_EQ(Eval("FileExistsGlobal(path)"), c.mbThere ? "true" : "false") << c.mPath;
        EXPECT_EQ(Eval("(function() local f = io.open(path) if f then f:close() return true end return false end)()"),
                  c.mbThere ? "true" : "false")
            << c.mPath;
    }
}

TEST_F(FileScripts, SetCwdMovesTheWorkingFolderOnlyInsideTheGameAndSaveFolders)
{
    const std::string game = fs::canonical(mHost).string();
    const struct {
        std::string mPath;
        std::string mCwd;  // empty: refused
    } cases[] = {
        {"c:\\game\\SUB", game + "/sub"},
        {"c:\\user\\", fs::canonical(mUserHost).string()},
        {"c:\\game", game},
        {mHost + "/sub/..", game},
        {"sub", game + "/sub"},  // against the working folder
        {"/tmp", ""},
        {"c:\\game\\..\\..", ""},
        {"c:\\game\\missing", ""},
        {"c:\\game\\a.txt", ""},
        {"c:\\extra", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mPath);
        os::SetCurrentFolder(mHost);
        mFileSys.SelectSpecialDirectory(0);
        mCapture.Clear();
        lua_State* L = ScriptManager::GetLuaState();
        lua_pushlstring(L, c.mPath.data(), c.mPath.size());
        lua_setglobal(L, "path");
        ASSERT_EQ(Run("FileSetCWD(path)"), "");
        EXPECT_EQ(Cwd(), c.mCwd.empty() ? game : c.mCwd);
        // The file system's own current folder stays.
        EXPECT_EQ(Eval("FileGetWorkingDirectory()"), mUserHost + "/");
        if (c.mCwd.empty()) {
            std::string doubled;
            for (char ch : c.mPath)
                doubled += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
            ASSERT_EQ(mCapture.Lines().size(), 1u);
            EXPECT_EQ(mCapture.Lines()[0].channel, "");
            EXPECT_EQ(mCapture.Lines()[0].text, "Unable to set current working directory to " + doubled);
        } else {
            EXPECT_TRUE(mCapture.Lines().empty());
        }
    }
}

} // namespace

namespace {

// The engine's own files in a folder it writes: no script writer, copier, remover or renamer
// reaches them, each refusal one line; reading them is no harm.
TEST_F(FileScripts, TheEnginesOwnFilesAreRefusedToEveryScriptWriter)
{
    const char* const kNames[] = {".zarn-user-data.lock", "registry.cfg", "registry.cfg.lock", "registry.cfg.damaged",
                                  "registry.cfg.2.damaged", "REGISTRY.CFG"};
    struct Operation {
        const char* name;
        const char* chunk;  // @ the user folder's host path with a slash, # the name
    };
    const Operation kOperations[] = {
        {"io.open w", "io.open([[@#]], 'w')"},
        {"io.open w+", "io.open([[@#]], 'w+')"},
        {"io.open a", "io.open([[@#]], 'a')"},
        {"io.open r+", "io.open([[@#]], 'r+')"},
        {"io.output", "pcall(io.output, [[@#]])"},
        {"FileCopy over it", "FileCopy('source.txt', '#')"},
        {"FileDelete", "FileDelete('#')"},
        {"FileMakeReadOnly", "FileMakeReadOnly('#')"},
    };
    for (const char* name : kNames) {
        for (const Operation& operation : kOperations) {
            SCOPED_TRACE(std::string(name) + ", " + operation.name);
            Write(mUserHost, "source.txt", "script's");
            Write(mUserHost, name, "engine's");
            chmod((mUserHost + "/" + name).c_str(), 0644);
            mCapture.Clear();
            std::string chunk = operation.chunk;
            if (const size_t at = chunk.find('@'); at != std::string::npos)
                chunk.replace(at, 1, mUserHost + "/");
            chunk.replace(chunk.find('#'), 1, name);
            ASSERT_EQ(Run(chunk), "");
            std::ifstream in(mUserHost + "/" + name, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "engine's");
            EXPECT_NE(Mode(mUserHost + "/" + name) & S_IWUSR, 0u);
            const std::vector<std::string> lines = LinesOn("FileSystem");
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find("the engine's own file"), std::string::npos) << lines[0];
            fs::remove(mUserHost + "/" + std::string(name));
        }
    }
    // Renamed neither away nor onto.
    Write(mUserHost, "registry.cfg", "engine's");
    EXPECT_FALSE(mUser->RenameFile(String("registry.cfg"), String("mine.cfg")));
    EXPECT_FALSE(mUser->RenameFile(String("source.txt"), String(".zarn-user-data.lock")));
    EXPECT_TRUE(fs::exists(mUserHost + "/registry.cfg"));
    EXPECT_FALSE(fs::exists(mUserHost + "/.zarn-user-data.lock"));
    // A name that only begins like one of them is the script's.
    ASSERT_EQ(Run("local f = io.open([[" + mUserHost + "/registry.cfg.txt]], 'w') f:write('x') f:close()"), "");
    EXPECT_TRUE(fs::exists(mUserHost + "/registry.cfg.txt"));
}

}  // namespace
