// Note categories (names unique without regard to case), the script function that adds them, and
// the tool's note settings file.
#include "NoteFixture.h"

#include "app/preferences/PreferenceFile.h"
#include "foundation/Rect.h"
#include "meta/FileInterface.h"

#include <filesystem>

namespace {

using Lines = scripttest::Lines;

// Gives these tests their own suite name over NoteFixture. SetUp empties the category list before
// each test, so the exact counts below do not depend on which tests ran earlier.
class NoteCategories : public NoteFixture {};

TEST_F(NoteCategories, NamesAreUniqueWithoutRegardToCase)
{
    struct Case {
        const char* name;
        Color color;
        bool added;
    };
    // The rows run in order against one growing list: "Bugs" and "BUGS" are refused only because
    // "bugs" went in first. "bug" shows that a shorter name is not a match, and the empty string
    // counts as a name like others. Four rows are added, which is the count checked after the
    // loop.
    const Case cases[] = {
        {"bugs", Color(1, 0, 0, 1), true},
        {"Script", Color(0, 1, 0, 1), true},
        {"Bugs", Color(0, 0, 1, 1), false},
        {"BUGS", Color(0, 0, 1, 1), false},
        {"bug", Color(0, 0, 1, 0.5f), true},
        {"", Color(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a warning from an earlier row would still be in the capture and break the
        // exact comparison below. The warning quotes the name as passed, so the "BUGS" row expects
        // "BUGS" and not the stored "bugs".
        mCapture.Clear();
        EXPECT_EQ(AddNoteCategory(String(c.name), c.color), c.added);
        EXPECT_EQ(LinesOn(""), c.added ? Lines{}
                                       : Lines{std::string("Warning, Note Category with name \"") + c.name +
                                               "\" already exists"});
    }
    EXPECT_EQ(GetNoteCategoryCount(), 4);
    NoteCategory* bugs = FindNoteCategory(String("BuGs"));
    ASSERT_NE(bugs, nullptr);
    EXPECT_STREQ(bugs->mName.c_str(), "bugs") << "the first category keeps its name";
    EXPECT_TRUE(bugs->mColor == Color(1, 0, 0, 1)) << "and its colour";
    // Category numbers run on for the whole process; a refused name takes none.
    const int32_t first = bugs->miUniqueID;
    EXPECT_GT(first, 0);
    // "bugs" took first, "Script" took first + 1, and the two refusals between them and "bug" used
    // nothing, so "bug" has first + 2.
    EXPECT_EQ(FindNoteCategory(String("bug"))->miUniqueID, first + 2);
    EXPECT_EQ(FindNoteCategoryById(first + 1), FindNoteCategory(String("script")));
    // The list holds the ids first to first + 3 here, so this expects that range not to reach 99.
    EXPECT_EQ(FindNoteCategoryById(99), nullptr);
    EXPECT_EQ(FindNoteCategory(String("nothing")), nullptr);
    EXPECT_EQ(bugs->GetMetaClassDescription(), GetMetaClassDescription<NoteCategory>());

    // Engine shutdown empties the list.
    ClearNoteCategories();
    EXPECT_EQ(GetNoteCategoryCount(), 0);
    EXPECT_EQ(FindNoteCategory(String("bugs")), nullptr);
}

TEST_F(NoteCategories, ScriptsAddCategoriesWithAColourTable)
{
    // All five calls share one chunk. Run still returns an empty string although three of them log
    // script errors, so a bad argument is reported and the script carries on.
    ASSERT_EQ(Run("NoteAddCategory('Bugs', {r = 1, g = 0.5, b = 0, a = 1})\n"
                  "NoteAddCategory('Plain', 'red')\n"
                  "NoteAddCategory('bugs', {r = 0, g = 0, b = 1, a = 1})\n"
                  "NoteAddCategory(nil, {r = 0, g = 0, b = 1, a = 1})\n"
                  "NoteAddCategory()\n"),
              "");
    NoteCategory* bugs = FindNoteCategory(String("Bugs"));
    ASSERT_NE(bugs, nullptr);
    EXPECT_TRUE(bugs->mColor == Color(1, 0.5f, 0, 1));
    NoteCategory* plain = FindNoteCategory(String("Plain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->mColor == Color(0, 0, 0, 1)) << "a colour that is not a table is opaque black";
    EXPECT_EQ(GetNoteCategoryCount(), 2);

    const Lines errors = LinesOn("ScriptError");
    // The errors stand in call order: the colour of 'Plain', the nil name, then the call with no
    // arguments. The size is asserted because the lines below index up to 2.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("Color parameter is not a lua table!"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("NoteAddCategory: the category name is not a string"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("NoteAddCategory: the category name is not a string"), std::string::npos) << errors[2];
    EXPECT_EQ(LinesOn(""), (Lines{"Warning, Note Category with name \"bugs\" already exists"}));
    // select('#') counts the returned values, so a returned nil would count as 1 and fail the
    // assert.
    EXPECT_EQ(Run("assert(select('#', NoteAddCategory('More', {})) == 0)"), "") << "nothing is returned";
}

TEST_F(NoteCategories, TheToolsNoteSettingsAreWrittenWithTheirDefaults)
{
    // Must run before the next line sets directory 3, since the refusal depends on it being unset.
    EXPECT_FALSE(WriteDefaultNotePrefs()) << "no tool folder, no file";
    mFileSys.SetSpecialDirectory(3, mDirectory);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(WriteDefaultNotePrefs()) << "a second write replaces the first";
        const std::filesystem::path path = mHost + "/Preferences/tool_note.prop";
        ASSERT_TRUE(std::filesystem::exists(path));
        PreferenceSet written;
        DirectoryWin32 folder(String("c:\\fixture\\"), String((mHost + "/Preferences").c_str()));
        ASSERT_TRUE(PreferenceFile::Read(folder.OpenFile(String("tool_note.prop"), FileInterface::kModeRead), written));
        EXPECT_EQ(written.GetLocalKeys().size(), 4u);
        // Each fallback differs from the expected value, so a missing key fails instead of passing
        // as a default.
        EXPECT_EQ(written.Get<std::string>("Note User Name", "?"), "");
        EXPECT_EQ(written.Get<std::string>("Note Current Category", "?"), "");
        EXPECT_EQ(written.Get<bool>("Note Filter By Category", true), false);
        EXPECT_EQ(written.Get<PrefRect>("Note Editor Position", {}), (PrefRect{100, 600, 100, 450}));
    }
}

} // namespace
