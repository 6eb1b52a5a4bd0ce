/*
 * Checks that preferences come back from text and from a stored file as they were set, that
 * damaged input is refused, and that a write touches the file only when something changed. The
 * plain text tests pair Render with Parse and need no file system. The stored ones send a set
 * through Write into a directory laid over a temporary folder, then open the file again by name
 * and hand the result to Read, so the comparison is with what was stored. One further test covers
 * how a set searches its parents and when it runs callbacks. Tests that use directories or named
 * sets call Meta::InitializeTypes first.
 */
#include "app/preferences/PreferenceFile.h"

#include "platform/os/TempFolder.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>

TEST(PreferenceFile, EveryTypeReadsBackAsWritten)
{
    PreferenceSet set;
    set.SetValue("Windowed", true);
    set.SetValue("Usage Launch Count", int32_t(-42));
    // 0.3 has no exact binary form, so the exact comparison below passes only if the text keeps
    // enough digits to give the same float back.
    set.SetValue("Volume Music", 0.3f);
    // A quote, a backslash and a line break would each end or distort a quoted value on a single
    // line, so they come back only if they are escaped.
    set.SetValue("Game Window Name", std::string("A \"quoted\" name\\with\nbreaks"));
    set.SetValue("Window Size", PrefVector2{800.0f, 450.5f});
    set.SetValue("Game Window Position", PrefRect{20, 1, 124, 1});
    set.SetValue("Open Localizations", PrefStringSet{"english.langdb", "with space"});
    // A set without names must still come back as a key; if it were dropped, the count below would
    // be eight instead of nine.
    set.SetValue("Empty Set", PrefStringSet{});
    set.SetValue("Background Color", Color{0.25f, 0.5f, 1.0f, 0.125f});

    PreferenceSet back;
    ASSERT_TRUE(PreferenceFile::Parse(PreferenceFile::Render(set), back));
    // Equal counts together with every written key being found also rule out extra keys in the
    // result.
    ASSERT_EQ(back.GetLocalKeys().size(), set.GetLocalKeys().size());
    for (const auto& [lower, key] : set.GetLocalKeys()) {
        const PrefValue* v = back.Find(key.name, false);
        ASSERT_NE(v, nullptr) << key.name;
        EXPECT_EQ(*v, key.value) << key.name;
    }
}

TEST(PreferenceFile, DamagedTextIsRefusedWhole)
{
    // Each text breaks one rule. 99999999999 is above the int32_t maximum of 2147483647, 12abc
    // starts with a valid number and so tests that the whole token is used, and nan and inf are
    // spellings that the standard float conversions accept. The widget line follows a valid one,
    // which catches a parser that stores values as it goes.
    const char* const texts[] = {
        "",
        "something else\nbool \"a\" true\n",
        "zarn-prefs 1\nbool \"a\" maybe\n",
        "zarn-prefs 1\nint \"a\" 99999999999\n",
        "zarn-prefs 1\nint \"a\" 12abc\n",
        "zarn-prefs 1\nfloat \"a\" nan\n",
        "zarn-prefs 1\nstring \"a\" \"unterminated\n",
        "zarn-prefs 1\nstring \"a\" \"bad \\q escape\"\n",
        "zarn-prefs 1\nrect \"a\" 1 2 3\n",
        "zarn-prefs 1\ncolor \"a\" 1 0 0\n",
        "zarn-prefs 1\ncolor \"a\" 1 0 0 inf\n",
        "zarn-prefs 1\nbool \"a\" true\nwidget \"b\" 1\n",
        "zarn-prefs 1\nbool a true\n",
    };
    for (const char* text : texts) {
        PreferenceSet set;
        // The key set beforehand shows both kinds of damage: a set that was cleared would count 0,
        // and one that took the valid line before widget would count 2.
        set.SetValue("Kept", true);
        EXPECT_FALSE(PreferenceFile::Parse(text, set)) << text;
        EXPECT_EQ(set.GetLocalKeys().size(), 1u) << text;  // nothing of a refused file is taken
    }
}

// A folder the file system holds, as the user's folder is when the engine writes.
class StoredPreferenceFile : public ::testing::Test {
protected:
    StoredPreferenceFile() : directory(String("c:\\prefs\\"), String(folder.Path().c_str()))
    {
        Meta::InitializeTypes();
        files.AddDirectory(&directory, false);
        files.SetSpecialDirectory(2, &directory);
    }
    // The file system was given a pointer to the directory, and members are destroyed in reverse
    // order, the directory before files, so it has to be taken out here while both still exist.
    ~StoredPreferenceFile() override { files.RemoveDirectoryA(&directory); }
    bool ReadBack(PreferenceSet& out)
    {
        return PreferenceFile::Read(directory.OpenFile(String("prefs.prop"), FileInterface::kModeRead), out);
    }

    // The order of these members matters: the directory's initializer uses folder.Path(), so
    // folder has to be constructed before it.
    TempFolder folder;
    FileSysBase files;
    DirectoryWin32 directory;
};

TEST_F(StoredPreferenceFile, EveryTypeReadsBackAsWrittenAndByAnyCaseOfItsName)
{
    PreferenceSet set;
    set.SetValue("Windowed", true);
    set.SetValue("Usage Launch Count", int32_t(-42));
    set.SetValue("Volume Music", 0.3f);
    set.SetValue("Game Window Name", std::string("A \"quoted\" name"));
    set.SetValue("Window Size", PrefVector2{800.0f, 450.5f});
    set.SetValue("Game Window Position", PrefRect{20, 1, 124, 1});
    set.SetValue("Open Localizations", PrefStringSet{"english.langdb", "with space"});
    set.SetValue("Background Color", Color{0.25f, 0.5f, 1.0f, 0.125f});
    ASSERT_TRUE(PreferenceFile::Write(directory, "prefs.prop", set));

    PreferenceSet back;
    ASSERT_TRUE(ReadBack(back));
    ASSERT_EQ(back.GetLocalKeys().size(), set.GetLocalKeys().size());
    for (const auto& [crc, key] : set.GetLocalKeys()) {
        const PrefValue* v = back.Find(key.name, false);
        ASSERT_NE(v, nullptr) << key.name;
        EXPECT_EQ(*v, key.value) << key.name;
    }
    // The fallback is the opposite of the stored value, so a lookup that missed because of case
    // would return false and fail.
    EXPECT_EQ(back.Get<bool>("WINDOWED", false), true);
}

TEST_F(StoredPreferenceFile, WritingReplacesTheFileAndLeavesNoTemporary)
{
    // An existing file makes the write replace something instead of creating it.
    folder.Write("prefs.prop", "old contents");
    PreferenceSet set;
    set.SetValue("Windowed", false);
    ASSERT_TRUE(PreferenceFile::Write(directory, "prefs.prop", set));
    int count = 0;
    // The iterator lists the folder's direct entries, so prefs.prop alone gives 1 and a temporary
    // left beside it would give 2.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 1);
    PreferenceSet back;
    ASSERT_TRUE(ReadBack(back));
    EXPECT_EQ(back.Get<bool>("windowed", true), false);
}

TEST_F(StoredPreferenceFile, ADamagedFileReadsAsUnreadableAndChangesNothing)
{
    PreferenceSet set;
    set.SetValue("Windowed", true);
    set.SetValue("Window Size", PrefVector2{640.0f, 360.0f});
    ASSERT_TRUE(PreferenceFile::Write(directory, "prefs.prop", set));
    std::ifstream in(folder / "prefs.prop", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guards the subtraction below, which would wrap around for a size under 3, and makes sure
    // there is real content to cut.
    ASSERT_GT(whole.size(), 8u);
    // The first text is wrong from its start; the second begins as a good file and lacks only its
    // last three bytes, so checking the beginning alone would not catch it.
    for (const std::string& damaged : {std::string("not a preference file"), whole.substr(0, whole.size() - 3)}) {
        folder.Write("prefs.prop", damaged);
        PreferenceSet back;
        back.SetValue("Kept", true);
        EXPECT_FALSE(ReadBack(back)) << damaged.size();
        EXPECT_EQ(back.GetLocalKeys().size(), 1u);
    }
}

TEST(PreferenceSet, ParentsAreSearchedDepthFirstInOrderAndChangesRunCallbacksWhenDrained)
{
    Meta::InitializeTypes();
    ObjCacheMgr cache;  // named sets live in it, which is how they can be each other's parents
    PreferenceSet top("prefs.prop"), stored("game_prefs.prop"), a("prefs_a.prop"), b("prefs_b.prop"), deep("deep");
    a.AddParent(&deep);
    stored.AddParent(&a);
    stored.AddParent(&b);
    top.AddParent(&stored);
    deep.SetValue("Key", 1);
    b.SetValue("Key", 2);
    // The sets lie as top, stored, then a and b, with deep under a. Going level by level would
    // meet b first and give 2; following a down to deep before turning to b gives 1.
    EXPECT_EQ(top.Get<int32_t>("KEY", 0), 1);
    // A value in stored itself is found before those of its parents, so 3 now hides both 1 and 2.
    stored.SetValue("key", 3);
    EXPECT_EQ(top.Get<int32_t>("Key", 0), 3);
    // top already reaches deep through stored and a, so this link would close a circle and a
    // search for an absent key could go round it.
    deep.AddParent(&top);  // would loop: refused
    EXPECT_FALSE(deep.HasParent(&top, false));

    std::vector<int32_t> seen;
    top.AddKeyCallback("Key", [&](const PrefValue& v) { seen.push_back(std::get<int32_t>(v)); });
    // Setting the value only leaves the change pending; the callback runs in ProcessModified.
    top.SetValue("Key", 7);
    EXPECT_TRUE(seen.empty());
    top.ProcessModified();
    EXPECT_EQ(seen, std::vector<int32_t>{7});
    // This runs the callback with the current value although no change is pending, hence the
    // second 7.
    top.CallAllCallbacks();
    EXPECT_EQ(seen, (std::vector<int32_t>{7, 7}));
}

// A write of the values the file got from this run's last write, to a file still as that write left
// it, leaves the file alone; any other change of values or of the file is written. The file's
// identity and time (a write replaces it through a temporary) show whether it was written.
TEST(PreferenceFileRewrite, OnlyAChangeOfValuesOrOfTheFileWritesItAgain)
{
    struct Case {
        const char* what;
        std::function<void(PreferenceSet&, TempFolder&)> between;  // after the first write
        bool writtenAgain;
        bool identityShows = true;
    };
    const Case cases[] = {
        {"nothing changed", [](PreferenceSet&, TempFolder&) {}, false},
        {"a value set to what it was", [](PreferenceSet& set, TempFolder&) { set.SetValue("Volume Music", 0.5f); }, false},
        {"a value changed", [](PreferenceSet& set, TempFolder&) { set.SetValue("Volume Music", 0.25f); }, true},
        {"a value changed and back", [](PreferenceSet& set, TempFolder&) {
             // Two changes end at the values of the first write, so the decision has to rest on
             // comparing values and not on a mark that something was set.
             set.SetValue("Windowed", false);
             set.SetValue("Windowed", true);
         }, false},
        {"a key added", [](PreferenceSet& set, TempFolder&) { set.SetValue("Subtitles", true); }, true},
        {"a key removed", [](PreferenceSet& set, TempFolder&) { set.RemoveKey("Windowed"); }, true},
        {"a set of names grown",
         [](PreferenceSet& set, TempFolder&) { set.SetValue("Open Localizations", PrefStringSet{"uncut", "other"}); },
         true},
        // Made anew, it may take the old one's number and time: its values read back show it.
        {"the file removed", [](PreferenceSet&, TempFolder& folder) { std::filesystem::remove(folder / "prefs.prop"); },
         true, false},
        {"the file replaced", [](PreferenceSet&, TempFolder& folder) { folder.Write("prefs.prop", "other contents"); },
         true},
    };
    Meta::InitializeTypes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        FileSysBase files;
        DirectoryWin32 directory(String("c:\\rewrite\\"), String(folder.Path().c_str()));
        files.AddDirectory(&directory, false);
        PreferenceSet set;
        set.SetValue("Windowed", true);
        set.SetValue("Volume Music", 0.5f);
        set.SetValue("Open Localizations", PrefStringSet{"uncut"});
        ASSERT_TRUE(PreferenceFile::Write(directory, "prefs.prop", set));
        // The struct keyword is needed because a function of the same name hides the type.
        struct stat before {};
        ASSERT_EQ(::stat((folder / "prefs.prop").c_str(), &before), 0);
        c.between(set, folder);
        // Leaving the file alone counts as success too, so true is expected in every case.
        EXPECT_TRUE(PreferenceFile::Write(directory, "prefs.prop", set));
        struct stat after {};
        ASSERT_EQ(::stat((folder / "prefs.prop").c_str(), &after), 0);
        // Nanoseconds are compared as well, since both writes can easily fall within the same
        // second.
        const bool replaced = after.st_ino != before.st_ino || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
                              after.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
        if (c.identityShows) {
            EXPECT_EQ(replaced, c.writtenAgain);
        }
        PreferenceSet back;
        // The values are read back in every case, also when the write was skipped, so a file
        // wrongly left removed or replaced fails here.
        ASSERT_TRUE(PreferenceFile::Read(directory.OpenFile(String("prefs.prop"), FileInterface::kModeRead), back));
        EXPECT_EQ(back.GetLocalKeys().size(), set.GetLocalKeys().size());
        for (const auto& [crc, key] : set.GetLocalKeys()) {
            const PrefValue* v = back.Find(key.name, false);
            ASSERT_NE(v, nullptr) << key.name;
            EXPECT_EQ(*v, key.value) << key.name;
        }
        files.RemoveDirectoryA(&directory);
    }
}
