// The scene script functions as a game script calls them.
#include "SceneFixture.h"

#include "meta/MetaFoundationTypes.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "scene/SceneScriptArguments.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

namespace scenetest {
namespace {

// Script tests start the script side once per test, in the constructor, so that every test body
// can call Run at once and read results back through Global.
class SceneScriptFunctionsTest : public SceneFixture {
protected:
    SceneScriptFunctionsTest()
    {
        StartScripts();
    }
    // Flattens the pending adds to "name|callback" so that a test compares the whole queue, order
    // included, in one step. An add without a callback ends in a bare bar, as in "Attic.scene|".
    static std::vector<std::string> Adds()
    {
        std::vector<std::string> out;
        for (const Scene::AddSceneInfo& add : Scene::GetPendingAdds())
            out.push_back(std::string(add.mSceneName.c_str()) + "|" + add.mCallback.c_str());
        return out;
    }
};

// A name without an extension gets ".scene", and one that has it is left as it is. Without a
// second argument SceneOpen makes the callback from the name, so 'Bar' gives "Bar()"; a bare
// function name gets its parentheses, a call with arguments is kept, and a table gives no
// callback.
TEST_F(SceneScriptFunctionsTest, OpenAddAndRemoveQueueWithTheirCallbacks)
{
    struct Case {
        const char* mCall;
        const char* mName;
        const char* mCallback;
    };
    const Case opens[] = {
        {"SceneOpen('Bar')", "Bar.scene", "Bar()"},
        {"SceneOpen('Bar.scene', 'Init')", "Bar.scene", "Init()"},
        {"SceneOpen('Bar', 'Init(1)')", "Bar.scene", "Init(1)"},
        {"SceneOpen('Bar', {})", "Bar.scene", ""},
    };
    // The cases run without a reset between them, so each open must replace the pending one before
    // it.
    for (const Case& c : opens) {
        Run(c.mCall);
        EXPECT_EQ(Scene::GetPendingOpenName(), String(c.mName)) << c.mCall;
        EXPECT_EQ(Scene::GetPendingOpenCallback(), String(c.mCallback)) << c.mCall;
    }

    // Unlike SceneOpen, SceneAdd makes up no callback. The second 'Attic' is dropped with its
    // 'Up': the first request for a name stands.
    Run("SceneAdd('Attic') SceneAdd('Attic', 'Up') SceneAdd('Cellar', 'Down(2)')");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(Adds(), (std::vector<std::string>{"Attic.scene|", "Cellar.scene|Down(2)"}));
    // Removals are queued without a check for duplicates, so the same name twice gives two
    // entries.
    Run("SceneRemove('Attic') SceneRemove('Attic')");
    ASSERT_EQ(Scene::GetPendingRemovals().GetSize(), 2);
    EXPECT_EQ(Scene::GetPendingRemovals()[1], String("Attic.scene"));
}

// Covers the file written, the scene found again under its name, and the names that must be
// refused with one message and a false result.
TEST_F(SceneScriptFunctionsTest, CreateWritesAHiddenSceneAndRefusesWhatItCannotWrite)
{
    MakeSet("room_class.prop");
    Run("ok = tostring(SceneCreate('Bar.scene', 'room_class.prop', true))");
    EXPECT_EQ(Global("ok"), "true");
    // Its name, not where it lies: the user-data folder is the place of everything a run makes.
    EXPECT_EQ(mCapture.Count("Created \"Bar.scene\"."), 1u);
    // The channel test limits the check to file system messages; other channels may mention the
    // folder.
    for (const ConsoleCapture::Line& line : mCapture.Lines())
        EXPECT_TRUE(line.channel != "FileSystem" || line.text.find(mFolder.Host("")) == std::string::npos)
            << "a line gives the scene's path: " << line.text;

    Handle<Scene> handle{String("Bar.scene")};
    Scene* bar = handle.GetObject();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetName(), String("Bar.scene"));
    EXPECT_TRUE(bar->IsHidden());
    // The new scene holds one information, the scene agent's, named like the scene with its
    // extension.
    EXPECT_EQ(InfoOrder(*bar), (std::vector<std::string>{"Bar.scene"}));
    // Starts as the opposite of the expected value, so a lookup that leaves it alone cannot pass
    // for a hidden scene.
    bool visible = true;
    EXPECT_TRUE(bar->FindAgentInfo("Bar.scene")->mAgentSceneProps.GetKeyValue(AgentKeys::kStartVisibility, visible));
    EXPECT_FALSE(visible);

    struct Case {
        const char* mCall;
        const char* mMessage;
    };
    const Case refused[] = {
        {"ok = tostring(SceneCreate('Lost.scene', 'missing.prop'))",
         "Unable to find scene agent properties; failed to create Lost.scene."},
        {"ok = tostring(SceneCreate('..\\\\up.scene', 'room_class.prop'))", "is not a name inside the game's folders"},
        {"ok = tostring(SceneCreate('c:\\\\up.scene', 'room_class.prop'))", "is not a name inside the game's folders"},
        {"ok = tostring(SceneCreate('/up.scene', 'room_class.prop'))", "is not a name inside the game's folders"},
        {"ok = tostring(SceneCreate('a/../../up.scene', 'room_class.prop'))", "is not a name inside the game's folders"},
    };
    for (const Case& c : refused) {
        // Four cases expect the same message, so without clearing, the exact count of 1 would fail
        // from the second of them on.
        mCapture.Clear();
        Run(c.mCall);
        EXPECT_EQ(Global("ok"), "false") << c.mCall;
        EXPECT_EQ(mCapture.Count(c.mMessage), 1u) << c.mCall;
        EXPECT_EQ(mCapture.Count("Created"), 0u) << c.mCall;
    }
}

// In a game's run the game's folders are read-only and a user-data folder is mounted beside them:
// the scene goes there, under its file name alone (a folder part, here a link inside the game
// folder that leads out of it, leads nowhere), and is found there. Nothing is written into the
// game's folder or where the link leads.
TEST_F(SceneScriptFunctionsTest, CreateWritesIntoTheUserFolderAndNeverIntoTheGames)
{
    namespace stdfs = std::filesystem;
    // Overwrites the last character of the host path: a path such as "/tmp/f/" becomes
    // "/tmp/f-outside", a neighbour of the game folder and not a child, so that the link really
    // leads out of it.
    std::string outside = mFolder.Host("");
    outside.back() = '-';
    outside += "outside";
    stdfs::create_directory(outside);
    stdfs::create_directory_symlink(outside, mFolder.Host("link_out"));
    // mkdtemp writes the generated name into its argument, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zarn-user-XXXXXX";
    const std::string user = mkdtemp(pattern);
    // Lives on this function's stack while the file system is given its address, so it has to be
    // taken out again before the test returns.
    DirectoryWin32 userFolder(String("c:\\user\\"), String(user.c_str()));
    mFolder.FileSys().AddDirectory(&userFolder, false);
    mFolder.FileSys().SetSpecialDirectory(FileSysBase::kSpecialUser, &userFolder);
    // Adds the read-only bit to the flags already set instead of replacing them.
    mFolder.Directory().SetFlags(mFolder.Directory().GetFlags() | FileSys_Directory::kFlagReadOnly);
    MakeSet("room_class.prop");

    for (const char* name : {"Shore.scene", "link_out/Cove.scene"}) {
        mCapture.Clear();
        Run((std::string("ok = tostring(SceneCreate('") + name + "', 'room_class.prop'))").c_str());
        EXPECT_EQ(Global("ok"), "true") << name;
        // The folder part is expected to vanish: "link_out/Cove.scene" becomes "Cove.scene" in the
        // message, on disk and as the scene's name.
        const std::string base = stdfs::path(name).filename().string();
        EXPECT_EQ(mCapture.Count("Created \"" + base + "\"."), 1u) << name;
        EXPECT_EQ(mCapture.Count(user), 0u) << name;
        EXPECT_TRUE(stdfs::exists(user + "/" + base)) << name;
        EXPECT_EQ(mCapture.Count("game's own folders"), 0u) << name;
        Handle<Scene> handle{String(base.c_str())};
        ASSERT_NE(handle.GetObject(), nullptr) << name;
        EXPECT_EQ(handle.GetObject()->GetName(), String(base.c_str()));
    }
    // Only the link made above is in the game folder; neither the scenes nor the property set left
    // a file there.
    EXPECT_EQ(mFolder.Names(), std::vector<std::string>{"link_out"});
    EXPECT_TRUE(stdfs::is_empty(outside));
    std::vector<std::string> made;
    for (const auto& entry : stdfs::directory_iterator(user))
        made.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"Cove.scene", "Shore.scene"}));

    // The special directory is cleared and the folder unregistered before anything is deleted. The
    // error_code overloads keep a failed clean-up from throwing, and remove on the link deletes
    // the link, not its target.
    mFolder.FileSys().SetSpecialDirectory(FileSysBase::kSpecialUser, nullptr);
    mFolder.FileSys().RemoveDirectoryA(&userFolder);
    std::error_code ec;
    stdfs::remove_all(user, ec);
    stdfs::remove(mFolder.Host("link_out"), ec);
    stdfs::remove_all(outside, ec);
}

// Four letters naming i, each letter's case drawn from a hash of i: names that share their first
// byte and differ in case before they differ otherwise.
std::string MixedCaseLetters(int i)
{
    // Unsigned, so the product wraps instead of overflowing. Bits 8 to 11 choose the case of the
    // four letters: for i = 1 the product is 0x9E3779B1, those bits read 1, 0, 0, 1 from the
    // lowest up, and the name is "BaaA".
    const uint32_t cases = uint32_t(i) * 2654435761u;
    std::string letters;
    // Writes i in base 26 with the lowest digit first, so names differ by more than case for every
    // i below 26^4 = 456976.
    for (int k = 0; k < 4; ++k, i /= 26)
        letters += (cases >> (8 + k)) & 1u ? char('A' + i % 26) : char('a' + i % 26);
    return letters;
}

// The shared prefix leaves the order to be decided by the bytes after it.
std::vector<std::string> Mix(const std::string& prefix, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(prefix + MixedCaseLetters(i));
    return names;
}

// Names whose case differs at the first byte, later, or not at all, names with the bytes that
// fall between the capitals and the small letters, letters past ASCII, bytes that are no UTF-8,
// control bytes and long names: all come back in byte order, each once.
TEST_F(SceneScriptFunctionsTest, AgentNamesComeBackInByteOrderWhateverTheirCase)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    const std::string longA(3000, 'a');
    const std::string longB(3000, 'B');
    const std::vector<std::vector<std::string>> cases = {
        Mix("C", 600),
        Mix("\xC3\x89", 300),
        Mix("\xC3\xA9", 300),
        {"\xC3\x89tui", "\xC3\xA9tui2", "Etui", "etui", "\xC3\x8A", "\xC3\xAA", "\xE2\x84\xAA", "z\xC3\x89", "Z\xC3\xA9"},
        {"\xFF", "\xC3", "\xC3(", "a\x80", "A\xFE", "\x80", "b\xC3\xC3"},
        {"\x01", "\x1F", "a\tb", "A\x7F", "\x7F", " ", "a b", "A\x01"},
        {longA + "b", longA + "B", longB + "a", longB, longA, "a"},
        {"Room", "chair", "Bed", "Zed"},
        {"CB", "C_", "Ca", "cc", "C", "d"},
        {"Guard", "guard_hat", "GUARD2", "barrel", "Barrel_2", "_spare", "~end", "0crate", "[x", "`q"},
        {"C10", "C2", "C1", "C100", "C9"},
        {"aB", "Ac", "ab_", "AB_x", "a", "A_"},
        {},
        // Only a scene file can hold an empty name; it comes first.
        {""},
        {"b", "", "A", "\x01a"},
    };
    // Gives each case a scene name of its own, so that no case meets the agents of an earlier one.
    int number = 0;
    for (const auto& added : cases) {
        const std::string sceneName = "Names" + std::to_string(number++);
        Scene* scene = MakeScene(sceneName.c_str());
        for (const std::string& name : added)
            scene->AddAgent(String(name.c_str()), prop);
        // A name that folds as one added before is found, not added: what is listed is the list's names.
        std::vector<std::string> expected = InfoOrder(*scene);
        // std::string compares its characters as unsigned bytes, so bytes from 0x80 up sort after
        // ASCII, the order the script must give.
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        // The sorted index has to hold one entry per information; a name found instead of added
        // must not enter it again.
        EXPECT_EQ(scene->mAgentsInByteOrder.size(), InfoOrder(*scene).size()) << sceneName;
        std::string joined;
        // Builds the text table.concat gives with a newline between names; no test name contains a
        // newline, so the joined text stays unambiguous.
        for (size_t i = 0; i < expected.size(); ++i)
            joined += (i == 0 ? "" : "\n") + expected[i];
        Run(("names = table.concat(SceneGetAgentNames('" + sceneName + "'), '\\n')").c_str());
        EXPECT_EQ(Global("names"), joined) << sceneName;
    }
}

// Room is active and Closed merely loaded, which separates the queries that need an active scene
// from those that find any loaded one.
TEST_F(SceneScriptFunctionsTest, QueriesAnswerForOpenAndLoadedScenes)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* room = MakeScene("Room");
    room->AddAgent(String("Room"), prop);
    room->AddAgent(String("chair"), prop);
    room->AddAgent(String("Bed"), prop);
    room->AddAgentInfo(String("Zed"), prop, kOrigin, kIdentity, false);
    Scene* closed = MakeScene("Closed");
    room->Activate();

    // In byte order capitals come before small letters, which puts "chair" last.
    Run("names = table.concat(SceneGetAgentNames('Room'), ',')");
    EXPECT_EQ(Global("names"), "Bed,Room,Zed,chair");
    Run("active = tostring(SceneIsActive('Room')) .. tostring(SceneIsActive('Closed'))");
    EXPECT_EQ(Global("active"), "truefalse");
    Run("found = tostring(SceneFind('Closed') ~= nil) .. tostring(SceneFind('Nowhere') == nil)");
    EXPECT_EQ(Global("found"), "truetrue");
    // Without a second argument SceneHide shows the scene again.
    Run("SceneHide('Room', true) hidden = tostring(SceneIsHidden('Room')) SceneHide('Room') "
        "hidden = hidden .. tostring(SceneIsHidden('Room'))");
    EXPECT_EQ(Global("hidden"), "truefalse");
    Run("list = table.concat(SceneGetActiveSceneNames(), ',')");
    EXPECT_EQ(Global("list"), "Room");
    // Activation made one agent for each of the four informations, including Zed's, which was
    // added by AddAgentInfo.
    Run("agents = #SceneGetAgents('Room')");
    EXPECT_EQ(Global("agents"), "4");

    mCapture.Clear();
    // The inner parentheses cut the call to exactly one value, so tostring gets nil even from a
    // function that returns nothing.
    Run("agent = tostring((SceneGetSceneAgent('Closed')))");
    EXPECT_EQ(Global("agent"), "nil");
    EXPECT_EQ(mCapture.Count("Unable to get scene agent for scene named 'Closed'."), 1u);

    Scene* other = MakeScene("Other");
    other->AddAgent(String("Door"), prop);
    // Reference indices count from 0, and one past the end or below zero gives nil. Adding the
    // reference also brings Other's agent informations into Closed, hence the Door found there.
    Run("SceneAddReference('Closed', 'Other') "
        "refs = tostring(SceneGetReferencedScene('Closed', 0) ~= nil) .. "
        "tostring((SceneGetReferencedScene('Closed', 1))) .. tostring((SceneGetReferencedScene('Closed', -1)))");
    EXPECT_EQ(Global("refs"), "truenilnil");
    EXPECT_NE(closed->FindAgentInfo("Door"), nullptr);

    // 'CHAIR' must reach the information named "chair". select('#', ...) counts the values the
    // call returns.
    Run("SceneSetAgentStartPosition('Room', 'CHAIR', 1, 2, 3) "
        "parents = select('#', SceneGetAgentScenePropNames('Room', 'chair'))");
    Vector3 start;
    ASSERT_TRUE(room->FindAgentInfo("chair")->mAgentSceneProps.GetKeyValue(Symbol("Scene: Start Position"), start));
    ExpectNear(start, Vector3(1, 2, 3));
    EXPECT_EQ(Global("parents"), "1");
}

TEST_F(SceneScriptFunctionsTest, CaptureMasksAndAgentArguments)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* room = MakeScene("Room");
    room->AddAgent(String("Chair"), prop);
    room->Activate();
    Ptr<Agent> chair = Agent::FindAgent("Chair");
    ASSERT_TRUE(chair);

    // Mask 1 takes the place only; 3, none and any other value take everything.
    struct Case {
        const char* mCall;
        bool mVisibilityTaken;
    };
    const Case cases[] = {
        {"SceneCaptureAgentInfo('Room', 'Chair', 1)", false},
        {"SceneCaptureAgentInfo('Room', 'Chair', 3)", true},
        {"SceneCaptureAgentInfo('Room', 'Chair')", true},
        {"SceneCaptureAgentInfo('Room', 'Chair', 2)", true},
    };
    // Each round first stores "visible" and hides the agent, so the stored value turns false only
    // if this call captured visibility. With mask 1 it stays true.
    for (const Case& c : cases) {
        room->FindAgentInfo("Chair")->mAgentSceneProps.SetKeyValue(AgentKeys::kStartVisibility, true);
        chair->SetHidden(true);
        chair->mpNode->SetLocalPosition(Vector3(4, 5, 6));
        Run(c.mCall);
        bool visible = true;
        room->FindAgentInfo("Chair")->mAgentSceneProps.GetKeyValue(AgentKeys::kStartVisibility, visible);
        EXPECT_EQ(!visible, c.mVisibilityTaken) << c.mCall;
        chair->SetHidden(false);
    }

    // Works on the Lua stack directly: a string is taken as an agent's name, a number gives an
    // empty pointer. Two values are pushed, so two are popped to leave the stack as it was.
    lua_State* L = ScriptManager::GetLuaState();
    lua_pushstring(L, "Chair");
    EXPECT_EQ(LuaGetAgent(L, -1).Get(), chair.Get());
    lua_pushnumber(L, 5);
    EXPECT_FALSE(LuaGetAgent(L, -1));
    lua_pop(L, 2);
}

} // namespace
} // namespace scenetest
