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

TEST(PreferenceFile, EveryTypeReadsBackAsWritten)
{
    PreferenceSet set;
    set.SetValue("Windowed", true);
    set.SetValue("Usage Launch Count", int32_t(-42));
    set.SetValue("Volume Music", 0.3f);
    set.SetValue("Game Window Name", std::string("A \"quoted\" name\\with\nbreaks"));
    set.SetValue("Window Size", PrefVector2{800.0f, 450.5f});
    set.SetValue("Game Window Position", PrefRect{20, 1, 124, 1});
    set.SetValue("Open Localizations", PrefStringSet{"english.langdb", "with space"});
    set.SetValue("Empty Set", PrefStringSet{});
    set.SetValue("Background Color", Color{0.25f, 0.5f, 1.0f, 0.125f});

    PreferenceSet back;
    ASSERT_TRUE(PreferenceFile::Parse(PreferenceFile::Render(set), back));
    ASSERT_EQ(back.GetLocalKeys().size(), set.GetLocalKeys().size());
    for (const auto& [lower, key] : set.GetLocalKeys()) {
        const PrefValue* v = back.Find(key.name, false);
        ASSERT_NE(v, nullptr) << key.name;
        EXPECT_EQ(*v, key.value) << key.name;
    }
}

TEST(PreferenceFile, DamagedTextIsRefusedWhole)
{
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
    ~StoredPreferenceFile() override { files.RemoveDirectoryA(&directory); }
    bool ReadBack(PreferenceSet& out)
    {
        return PreferenceFile::Read(directory.OpenFile(String("prefs.prop"), FileInterface::kModeRead), out);
    }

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
    EXPECT_EQ(back.Get<bool>("WINDOWED", false), true);
}

TEST_F(StoredPreferenceFile, WritingReplacesTheFileAndLeavesNoTemporary)
{
    folder.Write("prefs.prop", "old contents");
    PreferenceSet set;
    set.SetValue("Windowed", false);
    ASSERT_TRUE(PreferenceFile::Write(directory, "prefs.prop", set));
    int count = 0;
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
    ASSERT_GT(whole.size(), 8u);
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
    EXPECT_EQ(top.Get<int32_t>("KEY", 0), 1);
    stored.SetValue("key", 3);
    EXPECT_EQ(top.Get<int32_t>("Key", 0), 3);
    deep.AddParent(&top);  // would loop: refused
    EXPECT_FALSE(deep.HasParent(&top, false));

    std::vector<int32_t> seen;
    top.AddKeyCallback("Key", [&](const PrefValue& v) { seen.push_back(std::get<int32_t>(v)); });
    top.SetValue("Key", 7);
    EXPECT_TRUE(seen.empty());
    top.ProcessModified();
    EXPECT_EQ(seen, std::vector<int32_t>{7});
    top.CallAllCallbacks();
    EXPECT_EQ(seen, (std::vector<int32_t>{7, 7}));
}
