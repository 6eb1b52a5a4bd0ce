// Loading scripts: enciphered twins and plain files through the file system, the main script,
// the queue of the next main script, and script text run as a command.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ScriptTestEnv.h"
#include "foundation/DeferredRemovals.h"
#include "foundation/ThreadScratch.h"
#include "resources/ZipTestUtil.h"
#include "script/ScriptSource.h"

namespace {

using ScriptLoader = scripttest::ScriptEnv;
using Lines = std::vector<std::string>;

// Compiles with the loader and runs the result; the global "which" after the run, or the load
// error text.
std::string LoadAndRun(const char* name)
{
    lua_State* L = ScriptManager::GetLuaState();
    const int top = lua_gettop(L);
    const int status = ScriptManager::LoadFile(L, name);
    EXPECT_EQ(lua_gettop(L), top + 1) << name;
    std::string result;
    if (status != 0) {
        result = std::string(status == LUA_ERRFILE ? "file error: " : status == LUA_ERRSYNTAX ? "syntax error: " : "error: ") +
                 lua_tostring(L, -1);
    } else if (lua_pcall(L, 0, 0, 0) != 0) {
        result = std::string("run error: ") + lua_tostring(L, -1);
    } else {
        lua_getglobal(L, "which");
        result = lua_isstring(L, -1) ? lua_tostring(L, -1) : "nil";
    }
    lua_settop(L, top);
    return result;
}

TEST_F(ScriptLoader, FindsTheEncipheredTwinFirstThenThePlainFile)
{
    // 1001 bytes: 125 whole blocks are enciphered, the last byte is stored as it is.
    std::string odd = "which = 'odd' --" + std::string(981, '-') + "\nz=1";
    ASSERT_EQ(odd.size(), 1001u);
    WriteFile("odd.lenc", scripttest::Encipher(odd));
    WriteScript("named.lenc", "which = 'named'");
    WriteScript("bare.lenc", "which = 'bare'");
    WriteFile("plain.lua", "which = 'plain'");
    WriteFile("both.lua", "which = 'both plain'");
    WriteScript("both.lenc", "which = 'both enciphered'");
    WriteFile("garbled.lenc", "which = 'not enciphered'");
    ASSERT_TRUE(ScriptManager::CreateState());

    const struct {
        const char* name;
        std::string result;
    } cases[] = {
        {"odd.lua", "odd"},
        {"named.lua", "named"},
        {"NAMED.LUA", "named"},
        {"named.lenc", "named"},
        {"bare", "bare"},
        {"plain.lua", "plain"},
        {"both.lua", "both enciphered"},
        {"missing.lua", "file error: cannot read missing.lua: No such file or directory"},
        {"", "file error: cannot read : No such file or directory"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Run("which = nil"), "");
        EXPECT_EQ(LoadAndRun(c.name), c.result) << c.name;
        EXPECT_FALSE(TempBufferIsLocked());
    }
    // An ".lenc" file that holds plain text is deciphered all the same, into bytes that are no text.
    EXPECT_NE(LoadAndRun("garbled.lua").find("is not UTF-8; save the text as UTF-8"), std::string::npos);
}

int WriteChunk(lua_State*, const void* bytes, size_t size, void* out)
{
    static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
    return 0;
}

// A script is taken in every form an editor saves a text in (the boot script of a game saved by
// a Windows editor has a byte-order mark), plain or enciphered; a script that is not UTF-8 is
// refused with its line, column and byte; a compiled chunk is no text and is refused as such.
TEST_F(ScriptLoader, AScriptTakesEveryTextFormAndRefusesTextThatIsNotUtf8)
{
    const std::string body = "which = 'caf\xC3\xA9'\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("which = 'caf")) {
        utf16 += c;
        utf16 += '\0';
    }
    utf16 += std::string("\xE9\0'\0\n\0", 6);
    ASSERT_TRUE(ScriptManager::CreateState());
    std::string compiled;
    {
        lua_State* L = ScriptManager::GetLuaState();
        ASSERT_EQ(luaL_loadstring(L, "which = '\xE9'"), 0);
        lua_dump(L, WriteChunk, &compiled);
        lua_pop(L, 1);
    }
    WriteFile("_boot.lua", "\xEF\xBB\xBF" + body);
    WriteScript("marked.lenc", "\xEF\xBB\xBF" + body);
    WriteFile("unicode.lua", utf16);
    WriteFile("latin1.lua", "-- the keeper\nwhich = 'caf\xE9'\n");
    WriteScript("latin1enc.lenc", "which = 'caf\xE9'\n");
    WriteFile("compiled.lua", compiled);
    const struct {
        const char* name;
        std::string result;
    } cases[] = {
        {"_boot.lua", "caf\xC3\xA9"},
        {"marked.lua", "caf\xC3\xA9"},
        {"unicode.lua", "caf\xC3\xA9"},
        {"latin1.lua", "file error: latin1.lua line 2, column 13: the byte 0xE9 is not UTF-8; save the text as UTF-8"},
        {"latin1enc.lua",
         "file error: latin1enc.lua line 1, column 13: the byte 0xE9 is not UTF-8; save the text as UTF-8"},
        {"compiled.lua", "syntax error: compiled.lua: binary chunks are not accepted"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Run("which = nil"), "");
        EXPECT_EQ(LoadAndRun(c.name), c.result) << c.name;
        EXPECT_FALSE(TempBufferIsLocked());
    }
    // Lines are counted from the text after its mark, whatever ends them; a long string holds LF
    // line ends however the script was saved.
    WriteFile("wrong.lua", "\xEF\xBB\xBFx = 1\ny = = 2\n");
    EXPECT_EQ(LoadAndRun("wrong.lua"), "syntax error: wrong.lua:2: unexpected symbol near '='");
    // Each form of line end, and all of them in one script, a blank line included: the same lines.
    const struct {
        const char* name;
        const char* ends[4];  // after the first line, the blank line, and the next two
    } forms[] = {
        {"lf", {"\n", "\n", "\n", "\n"}},
        {"crlf", {"\r\n", "\r\n", "\r\n", "\r\n"}},
        {"cr", {"\r", "\r", "\r", "\r"}},
        {"lfcr", {"\n\r", "\n\r", "\n\r", "\n\r"}},
        {"mixed", {"\r", "\r", "\r\n", "\n\r"}},
        {"mixed2", {"\n\r", "\n\r", "\n", "\r"}},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        const auto lines = [&](const char* a, const char* b, const char* c) {
            return std::string(a) + f.ends[0] + f.ends[1] + b + f.ends[2] + c + f.ends[3];
        };
        const std::string name = std::string(f.name) + ".lua";
        WriteFile("wrong" + name, lines("x = 1", "y = 2", "z = = 3"));
        EXPECT_EQ(LoadAndRun(("wrong" + name).c_str()), "syntax error: wrong" + name + ":4: unexpected symbol near '='");
        WriteFile("latin1" + name, lines("x = 1", "y = 2", "y = 'caf\xE9'"));
        EXPECT_EQ(LoadAndRun(("latin1" + name).c_str()), "file error: latin1" + name +
                                                   " line 4, column 9: the byte 0xE9 is not UTF-8; save the text as UTF-8");
        WriteFile("long" + name, lines("which = [[a", "b", "c]]"));
        EXPECT_EQ(LoadAndRun(("long" + name).c_str()), "a\n\nb\nc");
    }
}

// Scripts from memory, as a tool or a test puts them in place of the file system.
class MemorySource : public ScriptSource {
public:
    std::map<std::string, std::string> mFiles;
    int mOpen = 0;

    void* Open(const String& name, uint32_t& size) override
    {
        auto it = mFiles.find(name.c_str());
        if (it == mFiles.end())
            return nullptr;
        ++mOpen;
        size = uint32_t(it->second.size());
        return &it->second;
    }
    bool Read(void* file, void* buffer, uint32_t size) override
    {
        std::memcpy(buffer, static_cast<std::string*>(file)->data(), size);
        return true;
    }
    void Close(void*) override { --mOpen; }
    bool Exists(const String& name) override { return mFiles.count(name.c_str()) != 0; }
};

TEST_F(ScriptLoader, AnInstalledSourceServesFilesOfAnySize)
{
    MemorySource source;
    // Larger than the scratch buffer: read into a heap block instead.
    source.mFiles["big.lenc"] = scripttest::Encipher("which = 'big' --[[" + std::string(1200000, 'x') + "]]");
    source.mFiles["small.lua"] = "which = 'small'";
    ScriptManager::SetScriptSource(&source);
    ASSERT_TRUE(ScriptManager::CreateState());
    EXPECT_EQ(LoadAndRun("big.lua"), "big");
    EXPECT_EQ(LoadAndRun("small.lua"), "small");
    EXPECT_EQ(LoadAndRun("plain.lua").rfind("file error: ", 0), 0u);
    EXPECT_EQ(source.mOpen, 0);
    EXPECT_FALSE(TempBufferIsLocked());
}

// A file as large as a sparse one another program leaves in the user-data folder.
class HugeSource : public MemorySource {
public:
    uint32_t mSize = 0;
    int mReads = 0;

    void* Open(const String& name, uint32_t& size) override
    {
        void* file = MemorySource::Open(name, size);
        if (file != nullptr && name == String("huge.lua"))
            size = mSize;
        return file;
    }
    bool Read(void* file, void* buffer, uint32_t size) override
    {
        ++mReads;
        return MemorySource::Read(file, buffer, std::min<uint32_t>(size, 1));
    }
};

TEST_F(ScriptLoader, AScriptLargerThanTheTextLimitIsRefusedBeforeItIsRead)
{
    HugeSource source;
    source.mFiles["huge.lua"] = "x";
    source.mSize = 600u << 20;
    ScriptManager::SetScriptSource(&source);
    ASSERT_TRUE(ScriptManager::CreateState());
    EXPECT_EQ(LoadAndRun("huge.lua"), "file error: cannot read huge.lua: a script of 629145600 bytes is larger than "
                                      "the 67108864 bytes a script may hold");
    EXPECT_EQ(source.mReads, 0);
    EXPECT_EQ(source.mOpen, 0);
    EXPECT_FALSE(TempBufferIsLocked());
}

TEST_F(ScriptLoader, ScriptsLoadOtherScriptsThroughTheLoader)
{
    WriteScript("helper.lenc", "helperRan = (helperRan or 0) + 1 return 'from helper'");
    WriteScript("module.lenc", "return {answer = 42}");
    ASSERT_TRUE(ScriptManager::CreateState());
    ASSERT_EQ(Run("a = dofile('helper.lua')\n"
                  "local f = loadfile('helper.lua') b = f()\n"
                  "c, d = loadfile('nothing.lua')\n"
                  "e = require('module').answer"),
              "");
    EXPECT_EQ(Global("a") + "|" + Global("b"), "from helper|from helper");
    EXPECT_EQ(Global("helperRan"), "2");
    EXPECT_EQ(Global("c"), "nil");
    EXPECT_EQ(Global("d").rfind("cannot read nothing.lua", 0), 0u) << Global("d");
    EXPECT_EQ(Global("e"), "42");
    EXPECT_NE(Run("dofile('nothing.lua')").find("cannot read nothing.lua"), std::string::npos);
    EXPECT_NE(Run("require('nothing')").find("no script 'nothing.lua'"), std::string::npos);
}

// A script whose zip entry fails its checksum never runs, and its one refusal is the script
// error, which names the zip.
TEST_F(ScriptLoader, AScriptFromADamagedZipEntryIsRefusedWithTheZipNamed)
{
    const std::string text = "ran = 'the script from the zip ran' --" + std::string(200, '-') + "\n";
    ASSERT_TRUE(ziptest::WriteZip(mHost + "/scripts.zip", {{"zipped.lua", text, false, ""}}));
    std::ifstream in(mHost + "/scripts.zip", std::ios::binary);
    std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zip[30 + 10 + 93] ^= char(0xFF);
    WriteFile("scripts.zip", zip);
    mDirectory->ScanSubArchives();
    ASSERT_TRUE(ScriptManager::CreateState());
    mCapture.Clear();

    ASSERT_EQ(Run("ok, why = pcall(dofile, 'zipped.lua')"), "");
    EXPECT_EQ(Global("ok"), "false");
    EXPECT_EQ(Global("why"), "cannot read zipped.lua: Zip entry \"zipped.lua\" of \"" + mHost +
                                 "/scripts.zip\" does not match its checksum");
    EXPECT_EQ(Global("ran"), "nil");
    EXPECT_TRUE(mCapture.Lines().empty()) << "the error is the one report, and pcall kept it";
}

// A script that would inflate to far more than its zip holds (a zip bomb, or sizes made up) is
// refused when the zip is mounted, with a line naming the zip and the entry: it is never inflated
// and never runs, while the zip's honest scripts do.
TEST_F(ScriptLoader, AScriptThatWouldInflateFarBeyondItsZipNeverInflatesOrRuns)
{
    const std::string bomb = "ran = 'the bomb' --" + std::string(size_t(8) << 20, '-') + "\n";
    ASSERT_TRUE(ziptest::WriteZip(mHost + "/scripts.zip", {{"bomb.lua", bomb, true, ""},
                                                           {"made_up.lua", "ran = 'made up'\n", true, ""},
                                                           {"fine.lua", "fine = 'ran'\n", true, ""}}));
    std::ifstream in(mHost + "/scripts.zip", std::ios::binary);
    std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_LT(zip.size(), size_t(64) << 10);
    const size_t local = ziptest::FindRecord(zip, "PK\x03\x04", 1);
    uint32_t packed = 0;
    for (int i = 3; i >= 0; --i)
        packed = packed << 8 | uint8_t(zip[local + 18 + size_t(i)]);
    ASSERT_TRUE(ziptest::DeclareSizes(zip, 1, packed, 1u << 30));
    WriteFile("scripts.zip", zip);
    mDirectory->ScanSubArchives();
    ASSERT_TRUE(ScriptManager::CreateState());

    ASSERT_EQ(Run("ok_bomb = pcall(dofile, 'bomb.lua') ok_made_up = pcall(dofile, 'made_up.lua')\n"
                  "dofile('fine.lua')"),
              "");
    EXPECT_EQ(Global("ok_bomb"), "false");
    EXPECT_EQ(Global("ok_made_up"), "false");
    EXPECT_EQ(Global("ran"), "nil");
    EXPECT_EQ(Global("fine"), "ran");
    EXPECT_TRUE(mCapture.Contains("Zip file \"" + mHost + "/scripts.zip\": entry \"bomb.lua\" would inflate to " +
                                  std::to_string(bomb.size()) + " bytes, more than 100 times the"));
    EXPECT_TRUE(mCapture.Contains("Zip file \"" + mHost + "/scripts.zip\": entry \"made_up.lua\" would inflate to "
                                  "1073741824 bytes, more than 100 times the"));
}

// A zip whose directory breaks off part way is refused whole: not even the scripts listed before
// the break run.
TEST_F(ScriptLoader, AZipWhoseDirectoryBreaksOffRunsNoneOfItsScripts)
{
    ASSERT_TRUE(ziptest::WriteZip(mHost + "/scripts.zip", {{"first.lua", "ran = 'first'\n", true, ""},
                                                           {"second.lua", "ran = 'second'\n", true, ""}}));
    std::ifstream in(mHost + "/scripts.zip", std::ios::binary);
    std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zip.replace(ziptest::FindRecord(zip, "PK\x01\x02", 1), 2, "XX");
    WriteFile("scripts.zip", zip);
    mDirectory->ScanSubArchives();
    ASSERT_TRUE(ScriptManager::CreateState());

    ASSERT_EQ(Run("ok = pcall(dofile, 'first.lua')"), "");
    EXPECT_EQ(Global("ok"), "false");
    EXPECT_EQ(Global("ran"), "nil");
    EXPECT_TRUE(mCapture.Contains("Zip file \"" + mHost + "/scripts.zip\" is damaged: its directory ends after 1 entries"));
}

TEST_F(ScriptLoader, ScriptsInASubFolderLoadByTheirFolderQualifiedName)
{
    std::filesystem::create_directories(mHost + "/Scripts/Lib");
    WriteScript("start.lenc", "which = 'root start'");
    WriteScript("Scripts/Start.lenc", "which = 'start' helped = dofile('scripts\\\\lib\\\\helper.lua')\n"
                                      "answer = require('Scripts/Lib/module').answer");
    WriteScript("Scripts/Lib/helper.lenc", "return 'helped'");
    WriteScript("Scripts/Lib/module.lenc", "return {answer = 42}");
    mDirectory->ScanSubFolders();  // as the game data folder is mounted

    ScriptManager::QueueScript(String("scripts/start.lua"), false);
    ASSERT_TRUE(ScriptManager::StartQueuedScript());
    EXPECT_EQ(Global("which") + "|" + Global("helped") + "|" + Global("answer"), "start|helped|42");
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), "scripts/start.lua");
    EXPECT_TRUE(LinesOn("ScriptError").empty());

    // A folder part never leads out of the data folder.
    EXPECT_FALSE(ScriptManager::DoLoad(String("scripts/../../start.lua")));
    EXPECT_EQ(Global("which"), "start");
}

// A main script whose top level fails inside an engine function (which then never leaves its
// removal walk) still leaves the removal requests served at once, not held for good.
TEST_F(ScriptLoader, AMainScriptFailingInsideAnEngineFunctionLeavesNoRemovalWalkOpen)
{
    DeferredRemovals::Mend keepTheNextTestsDepth;
    WriteScript("broken.lenc", "VectorSet(7, 1, 2, 3)");
    ScriptManager::QueueScript(String("broken.lua"), false);
    bool succeeded = true;
    ASSERT_TRUE(ScriptManager::StartQueuedScript(&succeeded));
    EXPECT_FALSE(succeeded);
    EXPECT_FALSE(LinesOn("ScriptError").empty());
    EXPECT_EQ(DeferredRemovals::GetDepth(), 0);
    bool served = false;
    EXPECT_TRUE(DeferredRemovals::Request([&served] { served = true; }));
    EXPECT_TRUE(served);
}

TEST_F(ScriptLoader, TheMainScriptReportsFailuresAndLeavesAnAgentSetUpEntry)
{
    WriteScript("good.lenc", "function OnSetupAgent(agent) end\nx = 1");
    WriteScript("plain.lenc", "y = 2");
    WriteScript("syntax.lenc", "x = = 1");
    WriteScript("runtime.lenc", "local t\nt.f = 1");
    ASSERT_TRUE(ScriptManager::CreateState());

    const struct {
        const char* name;
        bool ok;
        const char* error;  // fragment of the ScriptError line
        bool callback;
    } cases[] = {
        {"good.lua", true, nullptr, true},
        {"plain.lua", true, nullptr, true},  // OnSetupAgent is still the earlier script's
        {"syntax.lua", false, "syntax.lua:1:", true},
        {"runtime.lua", false, "runtime.lua:2: attempt to index", true},
        {"missing.lua", false, "cannot read missing.lua", true},
    };
    int entries = 0;
    for (const auto& c : cases) {
        mCapture.Clear();
        ASSERT_EQ(Run("_kzbCollectGlobals = true"), "");
        EXPECT_EQ(ScriptManager::DoLoad(String(c.name)), c.ok) << c.name;
        EXPECT_EQ(Global("_kzbCollectGlobals"), "false") << c.name;
        ++entries;
        ASSERT_EQ(ScriptManager::GetAgentSetupCallbacks().GetSize(), entries);
        const int ref = ScriptManager::GetAgentSetupCallbacks()[entries - 1];
        EXPECT_EQ(ref != ScriptManager::kNoRef, c.callback) << c.name;
        if (c.ok) {
            EXPECT_TRUE(LinesOn("ScriptError").empty()) << c.name;
            EXPECT_TRUE(LinesOn("ScriptOutput").empty()) << c.name;
            EXPECT_EQ(ScriptManager::GetCurrentScriptName(), c.name);
        } else {
            const Lines errors = LinesOn("ScriptError");
            ASSERT_EQ(errors.size(), 1u) << c.name;
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
            EXPECT_EQ(LinesOn("ScriptOutput"), Lines{std::string("ScriptManager::DoLoad:\"") + c.name + "\" failed to load."});
            EXPECT_EQ(ScriptManager::GetCurrentScriptName(), "plain.lua");
        }
    }
    EXPECT_EQ(lua_gettop(ScriptManager::GetLuaState()), 0);

    // With _ALERT taken away by a script, the failure is still reported.
    ASSERT_EQ(Run("_ALERT = nil"), "");
    mCapture.Clear();
    EXPECT_FALSE(ScriptManager::DoLoad(String("missing.lua")));
    const Lines errors = LinesOn("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("cannot read missing.lua", 0), 0u) << errors[0];

    // A state without OnSetupAgent leaves -1; the array grows to 8, then doubles.
    ASSERT_TRUE(ScriptManager::CreateState());
    for (int i = 0; i < 9; ++i)
        ScriptManager::DoLoad(String("plain.lua"));
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks().GetSize(), 9);
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks()[8], ScriptManager::kNoRef);
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks().mCapacity, 16);
}

TEST_F(ScriptLoader, AQueuedScriptStartsInABrandNewState)
{
    WriteScript("first.lenc", "which = 'first'");
    WriteScript("second.lenc", "which = 'second'");
    EXPECT_FALSE(ScriptManager::StartQueuedScript());
    ASSERT_TRUE(ScriptManager::CreateState());
    ASSERT_EQ(Run("leftover = 1"), "");

    ScriptManager::QueueScript(String("first.lua"), false);
    ScriptManager::QueueScript(String("second.lua"), true);  // replaces the first
    EXPECT_TRUE(ScriptManager::StartQueuedScript());
    EXPECT_EQ(Global("which"), "second");
    EXPECT_EQ(Global("loaded"), "true");
    EXPECT_EQ(Global("leftover"), "nil");
    EXPECT_TRUE(ScriptManager::GetQueuedScript().Empty());
    EXPECT_FALSE(ScriptManager::StartQueuedScript());
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), "second.lua");
}

TEST_F(ScriptLoader, CommandsRunAsExpressionsOrStatementsAndReturnTheirResults)
{
    EXPECT_TRUE(Command("1 + 1").empty());  // no state yet
    ASSERT_TRUE(ScriptManager::CreateState());
    ASSERT_EQ(Run("function pair() return 'a', nil end"), "");
    const struct {
        const char* command;
        Lines results;
    } cases[] = {
        {"1 + 1", {"2"}},
        {"x = 5", {}},
        {"x", {"5"}},
        {"pair()", {"a", "nil"}},
        {"print('said')", {}},
        {"coroutine.yield(4, 'four')", {"4", "four"}},
        {"return 7", {"7"}},
        {"local = ", {"FAILED"}},
    };
    for (const auto& c : cases) {
        mCapture.Clear();
        EXPECT_EQ(Command(c.command), c.results) << c.command;
        EXPECT_EQ(lua_gettop(ScriptManager::GetLuaState()), 0) << c.command;
        const bool failed = c.results == Lines{"FAILED"};
        EXPECT_EQ(mCapture.Count("failed to compile"), failed ? 1u : 0u) << c.command;
    }
    mCapture.Clear();
    EXPECT_EQ(Command("local = "), Lines{"FAILED"});
    const auto lines = mCapture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "");
    EXPECT_EQ(lines[0].text, "Command \"local = \" failed to compile.");

    // A run-time error comes back as the one result; like every thread's error, it is reported.
    mCapture.Clear();
    const Lines error = Command("nothing()");
    ASSERT_EQ(error.size(), 1u);
    EXPECT_NE(error[0].find("attempt to call global 'nothing'"), std::string::npos) << error[0];
    const Lines reports = LinesOn("ScriptError");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("attempt to call global 'nothing'"), std::string::npos) << reports[0];
    EXPECT_EQ(Global("x"), "5");
}

TEST_F(ScriptLoader, ACommandWithoutResultsGoesOnAsAThreadUnlessThreadsAreOff)
{
    TempBufferGetCurrent();  // sleeps suspend only once the scratch buffer exists
    ASSERT_TRUE(ScriptManager::CreateState());
    for (const bool threads : {true, false}) {
        ScriptManager::SetScriptThreadsEnabled(threads);
        mCapture.Clear();
        EXPECT_TRUE(Command("print('before') Sleep(0.1) print('after')").empty()) << threads;
        ScriptManager::SetFrameTime(0.2f);
        ScriptManager::Update();
        ScriptManager::Update();
        EXPECT_EQ(LinesOn("ScriptOutput"), threads ? (Lines{"before", "after"}) : Lines{"before"}) << threads;
    }
    ScriptManager::SetFrameTime(0.0f);
}

TEST_F(ScriptLoader, AGlobalsGuardOrBrokenHelpersDoNotEndTheGame)
{
    // A guard on the globals table that raises on unknown names, as game scripts set up.
    WriteScript("strict.lenc",
                "setmetatable(_G, {__index = function(t, k) error2('undefined global ' .. k) end,\n"
                "  __newindex = function(t, k, v) if not rawget(t, '_kzbCollectGlobals') then error2('new global ' .. k) end rawset(t, k, v) end})\n"
                "function error2(m) local x = nil; x.raise = m end\n");
    WriteScript("broken.lenc", "kzSetErrorOnGlobalCreation = 5 coroutine.create = nil");
    ASSERT_TRUE(ScriptManager::CreateState());
    EXPECT_TRUE(ScriptManager::DoLoad(String("strict.lua")));
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks()[0], ScriptManager::kNoRef);
    EXPECT_TRUE(LinesOn("ScriptError").empty());
    EXPECT_EQ(Command("1 + 2"), Lines{"3"});
    ASSERT_EQ(Run("print('still', 'printing')"), "");
    EXPECT_EQ(LinesOn("ScriptOutput"), Lines{"stillprinting"});

    mCapture.Clear();
    EXPECT_TRUE(ScriptManager::DoLoad(String("broken.lua")));
    Lines errors = LinesOn("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("kzSetErrorOnGlobalCreation failed: ", 0), 0u) << errors[0];

    mCapture.Clear();
    EXPECT_TRUE(Command("1 + 2").empty());
    errors = LinesOn("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Cannot start a script thread: ", 0), 0u) << errors[0];
    EXPECT_EQ(lua_gettop(ScriptManager::GetLuaState()), 0);
}

} // namespace
