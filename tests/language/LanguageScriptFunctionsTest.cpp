// The language script functions through the script state, over databases written in the test.
#include "LegacyLanguageEnv.h"

#include "script/ScriptManager.h"

#include <filesystem>
#include <string>

namespace {

using languagetest::LegacyLanguageEnv;

// Runs the language functions from script text and checks both what they return and what they
// leave behind: the stored preference, changed records, written files and logged lines. Each test
// starts with an English and a French database on disk and no game database chosen. Eval passes a
// result through the script global r and reads it back as text, so nil, an empty string and a
// script error stay distinguishable. The tear-down releases the game database before the base
// fixture goes down.
class LanguageScripts : public LegacyLanguageEnv {
protected:
    void SetUp() override
    {
        LegacyLanguageEnv::SetUp();
        // Record 1 names a voice and has flag 0x2, record 17 names an animation, and record 42
        // names neither, so it can be found only by names derived from its id.
        WriteDatabase("english.langdb", {{1, "GUIDE", "[softly] Hello {wave} there.", "", "hello.wav", 0x2},
                                         {17, "BOY", "Seventeen.", "boy17.anm"},
                                         {42, "GUIDE", "The answer."}});
        WriteDatabase("french.langdb", {{1, "GUIDE", "[doucement] Bonjour."}});
    }
    void TearDown() override
    {
        LanguageDatabase::ReleaseGameLangDB();
        LegacyLanguageEnv::TearDown();
    }
    std::string Eval(const std::string& expression)
    {
        const std::string error = Run("r = " + expression);
        // The prefix keeps a script error from passing for a returned value.
        return error.empty() ? Global("r") : "error: " + error;
    }
};

TEST_F(LanguageScripts, CurrentLanguageAndDatabase)
{
    EXPECT_EQ(Eval("LanguageGetCurLanguage()"), "");
    // An empty result alone could come from other values too; the type shows that it really is a
    // string, while the missing database is nil.
    EXPECT_EQ(Eval("type(LanguageGetCurLanguage())"), "string");
    EXPECT_EQ(Eval("LanguageGetDatabase()"), "nil");

    ASSERT_EQ(Run("LanguageSetDatabase('english')"), "");
    EXPECT_EQ(Eval("LanguageGetCurLanguage()"), "english");
    EXPECT_EQ(Eval("type(LanguageGetDatabase())"), "table");
    String preference;
    ASSERT_TRUE(Prefs().GetKeyValue(Symbol("Game Language Database"), preference));
    // The preference keeps the full file name, whereas scripts see the language without its
    // extension.
    EXPECT_EQ(preference, String("english.langdb"));

    // A database script object works as well as a name; one that does not exist changes nothing.
    ASSERT_EQ(Run("LanguageSetDatabase('klingon') LanguageSetDatabase(nil) LanguageSetDatabase(5)"), "");
    // None of the three bad arguments raised a script error, and the earlier choice still stands.
    EXPECT_EQ(Eval("LanguageGetCurLanguage()"), "english");
    ASSERT_TRUE(Prefs().GetKeyValue(Symbol("Game Language Database"), preference));
    EXPECT_EQ(preference, String("english.langdb"));
    // Whatever extension is given is replaced by the database's own, so this selects
    // french.langdb.
    ASSERT_EQ(Run("LanguageSetDatabase('french.whatever')"), "");
    EXPECT_EQ(Eval("LanguageGetCurLanguage()"), "french");
    ASSERT_EQ(Run("LanguageSetDatabase(LanguageGetDatabase())"), "");
    EXPECT_EQ(Eval("LanguageGetCurLanguage()"), "french");
}

TEST_F(LanguageScripts, TextByIdStripsAsAskedOrAsThePreferenceSays)
{
    struct Case {
        const char* call;
        const char* result;
    };
    // Leaving out the third argument follows the preference, but an explicit nil counts as false
    // and keeps the comments. Stripping removes the bracketed and braced parts with their spare
    // blanks. An id is cut to a whole number, 42.9 to 42, and one far out of range such as 1e300
    // finds nothing.
    const Case cases[] = {
        {"LanguageGetTextFromID('english', 1)", "Hello there."},
        {"LanguageGetTextFromID('english', 1, false)", "[softly] Hello {wave} there."},
        {"LanguageGetTextFromID('english', 1, nil)", "[softly] Hello {wave} there."},
        {"LanguageGetTextFromID('english', 1, true)", "Hello there."},
        {"LanguageGetTextFromID('english', 42.9)", "The answer."},
        {"LanguageGetTextFromID('english', 5)", ""},
        {"LanguageGetTextFromID('english', 'x')", ""},
        {"LanguageGetTextFromID('english', 1e300)", ""},
        {"LanguageGetTextFromID('klingon', 1)", ""},
        {"LanguageGetTextFromID()", ""},
        {"LanguageGetRecordLipSyncIgnoreText('english', 1)", "true"},
        {"LanguageGetRecordLipSyncIgnoreText('english', 17)", "false"},
        {"LanguageGetRecordLipSyncIgnoreText('english', 99)", "false"},
        {"LanguageGetResource('english', 99)", "nil"},
        {"type(LanguageGetResource('english', 17))", "table"},
        {"LanguageGetResource('klingon', 17)", "nil"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
    // A database a script holds a record of stays loaded.
    Handle<LanguageDatabase> english(String("english.langdb"));
    EXPECT_TRUE(english.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eNonPurgable));
    // From here on the preference says to keep the comments, so the call without a third argument
    // changes its result.
    Prefs().SetKeyValue(Symbol("Strip director's comments"), false);
    EXPECT_EQ(Eval("LanguageGetTextFromID('english', 1)"), "[softly] Hello {wave} there.");
    // In a script any value but nil and false is true, so 1 asks for stripping and overrides the
    // preference.
    EXPECT_EQ(Eval("LanguageGetTextFromID('english', 1, 1)"), "Hello there.");
}

TEST_F(LanguageScripts, RecordsByFileName)
{
    struct Case {
        const char* call;
        const char* result;
    };
    // hello.wav matches a voice, boy17.anm an animation, and 42.wav the id itself. An id of 0
    // means not found. The text comes back unstripped here, unlike the lookup by id with the
    // preference at its default.
    const Case cases[] = {
        {"LanguageGetTextFromFile('english', 'hello.wav')", "[softly] Hello {wave} there."},
        {"LanguageGetPrefixFromFile('english', 'boy17.anm')", "BOY"},
        {"LanguageGetIDFromFile('english', '42.wav')", "42"},
        {"LanguageGetIDFromFile('english', 'nobody.wav')", "0"},
        {"LanguageGetIDFromFile('klingon', '42.wav')", "0"},
        {"LanguageGetIDFromFile('english')", "0"},
        {"LanguageGetTextFromFile('english', 'nobody.wav')", ""},
        {"LanguageGetPrefixFromFile(nil, nil)", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.call), c.result) << c.call;

    // There is no record 7, and the second call passes without an error.
    ASSERT_EQ(Run("LanguageSetAnimationFile('english', 42, 'point.anm') LanguageSetAnimationFile('english', 7, 'x')"),
              "");
    EXPECT_EQ(Eval("LanguageGetIDFromFile('english', 'point.anm')"), "42");

    // Adding makes no record here.
    ASSERT_EQ(Run("LanguageDatabaseAdd('english', 'New line.', 'new', 'new.wav')"), "");
    Handle<LanguageDatabase> english(String("english.langdb"));
    // Still the three records of the set-up, so neither the add nor the call for id 7 created one.
    EXPECT_EQ(english->mLanguageResources.size(), 3u);
}

TEST_F(LanguageScripts, CreateDatabaseWritesAnEmptyOneInsideTheGameFolder)
{
    // A bare name lands in the Language folder with the database extension added.
    EXPECT_EQ(Eval("LanguageCreateDatabase('german')"), "true");
    EXPECT_TRUE(std::filesystem::exists(HostPath("Language/german.langdb")));
    // One line, and no word of looking for the database that is not there yet.
    EXPECT_EQ(Lines(), std::vector<std::string>{"Created \"" + HostPath("Language/german.langdb") + "\"."});
    // The new file is looked up by name next, so the directory has to be scanned again first.
    mDirectory->ScanSubFolders();
    Handle<LanguageDatabase> german(String("german.langdb"));
    ASSERT_NE(LanguageDatabase::GetUsable(german), nullptr);
    EXPECT_TRUE(german->mLanguageResources.empty());

    mCapture.Clear();
    // Taken before the refused call, to show afterwards that the existing file was not rewritten.
    const auto before = std::filesystem::last_write_time(HostPath("english.langdb"));
    // The extension is replaced before the check, so this collides with english.langdb, although
    // that file lies outside the Language folder where a new one would go.
    EXPECT_EQ(Eval("LanguageCreateDatabase('english.txt')"), "false");
    EXPECT_EQ(LinesOn("ScriptError"), std::vector<std::string>{"LanguageDatabase \"english.langdb\" already exists!"});
    EXPECT_EQ(std::filesystem::last_write_time(HostPath("english.langdb")), before);

    // With separators: inside the game data folder only.
    EXPECT_EQ(Eval("LanguageCreateDatabase('sub/dutch.db')"), "true");
    EXPECT_TRUE(std::filesystem::exists(HostPath("sub/dutch.langdb")));
    // Covers climbing out directly or after going down one folder, absolute and network paths, and
    // drive letters with and without a separator, with either kind of slash.
    const char* const refused[] = {"../outside", "sub/../../outside", "/tmp/outside", "\\\\server\\outside",
                                   "c:\\outside", "c:outside", "sub\\..\\..\\outside"};
    for (const char* name : refused) {
        mCapture.Clear();
        // The long brackets make the script take backslashes as they stand; in a quoted string
        // they would begin escapes.
        EXPECT_EQ(Eval(std::string("LanguageCreateDatabase([[") + name + "]])"), "false") << name;
        EXPECT_EQ(LinesOn("ScriptError").size(), 1u) << name;
    }
    // This is where "../outside" would have ended up once the extension was added.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(mHost).parent_path() / "outside.langdb"));
    mCapture.Clear();
    // A missing or empty name is refused silently, whereas each path above logged one error.
    EXPECT_EQ(Eval("LanguageCreateDatabase()"), "false");
    EXPECT_EQ(Eval("LanguageCreateDatabase('')"), "false");
    EXPECT_TRUE(Lines().empty());
}

}  // namespace
