// The older dialogs' language database: its file round trip, damaged files, the look-ups, the
// game's database with its localization, locale and preferences, and the preference helpers.
#include "LegacyLanguageEnv.h"

#include <string>
#include <vector>

namespace {

using languagetest::LegacyLanguageEnv;

// Exercises the older dialogs' language database with small files written into the test's game
// folder and loaded through handles, and with databases filled in memory. Making a database the
// game's own changes more than a pointer: it opens a localization, sets preferences and pins the
// object, and several tests follow these effects. SetUp stands in for the engine here, so that
// opening and closing a localization changes the preference and is logged in order. Files added
// during a test may need ScanSubFolders before a lookup by name.
class LanguageDatabaseTest : public LegacyLanguageEnv {
protected:
    // The base class goes first, as the joint installed here belongs to its environment. The
    // lambda captures nothing and reaches the running test through sTest.
    void SetUp() override
    {
        LegacyLanguageEnv::SetUp();
        // The engine's side of "Open Localizations", as the application fills it.
        sTest = this;
        // The log keeps the name as it was passed, with + for open and - for close, while the
        // preference stores it in lower case. The set is read, changed and stored again as a
        // whole, so other entries such as "uncut" survive.
        mLanguageJoints->SetLocalizationOpen = [](const String& name, bool open) {
            sTest->mOpened.push_back((open ? "+" : "-") + std::string(name.c_str()));
            Set<String> set = sTest->OpenLocalizations();
            if (open)
                set.insert(name.ToLowerCopy());
            else
                set.erase(name.ToLowerCopy());
            sTest->Prefs().SetKeyValue(Symbol("Open Localizations"), set);
        };
    }
    static inline LanguageDatabaseTest* sTest = nullptr;
    // Gives "<missing>" when the key cannot be read as a string, so a failed comparison shows the
    // difference from an empty value.
    std::string PrefString(const char* key)
    {
        String value;
        return Prefs().GetKeyValue(Symbol(key), value) ? value.c_str() : "<missing>";
    }
    std::vector<std::string> mOpened;
};

// The name of the database comes from its file, and that of a record from its id, as in
// "42.langres". A look-up of an id that is not there, 5, gives a null pointer.
TEST_F(LanguageDatabaseTest, RecordsSurviveAFileRoundTrip)
{
    WriteDatabase("english.langdb", {{1, "GUIDE", "Hello.", "wave.anm", "hello.wav", 0x8},
                                     {17, "BOY", "Seventeen."},
                                     {42, "", "The answer.", "", "", 0x10}});
    Handle<LanguageDatabase> handle(String("english.langdb"));
    LanguageDatabase* database = LanguageDatabase::GetUsable(handle);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->mName, String("english.langdb"));
    ASSERT_EQ(database->mLanguageResources.size(), 3u);
    LanguageResource* first = database->FindResource(1).Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), String("1.langres"));
    EXPECT_EQ(first->GetPrefix(), String("GUIDE"));
    EXPECT_EQ(first->GetText(), String("Hello."));
    EXPECT_EQ(first->GetAnimation(), String("wave.anm"));
    EXPECT_EQ(first->GetVoiceData().GetObjectName(), String("hello.wav"));
    EXPECT_TRUE(first->GetAllowSharing());
    EXPECT_EQ(first->GetFlags(), 0x8u);
    EXPECT_EQ(database->FindResource(42)->GetFlags(), 0x10u);
    EXPECT_EQ(database->FindResource(42)->GetName(), String("42.langres"));
    EXPECT_EQ(database->FindResource(5).Get(), nullptr);

    // An empty database loads as one.
    WriteDatabase("empty.langdb", {});
    Handle<LanguageDatabase> empty(String("empty.langdb"));
    ASSERT_NE(LanguageDatabase::GetUsable(empty), nullptr);
    EXPECT_TRUE(empty->mLanguageResources.empty());
}

// Each file has one fault, and neither GetUsable nor SetGameLangDB may accept it. A refused
// database must leave the game's database and its language preference as they were.
TEST_F(LanguageDatabaseTest, DamagedFilesFailToLoadAndTheGameKeepsItsDatabase)
{
    WriteStandard("english.langdb");
    const std::vector<char> good = ReadBytes("english.langdb");
    // The entry count, then key 1 and mId 1.
    const size_t count = Find(good, std::string("\x03\0\0\0\x01\0\0\0\x01\0\0\0", 12));
    const size_t text = Find(good, "Hello.");
    ASSERT_NE(count, std::string::npos);
    ASSERT_NE(text, std::string::npos);

    struct Case {
        const char* name;
        std::vector<char> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"count.langdb", good});
    PutU32(cases.back().bytes, count, 0x7fffffff);
    cases.push_back({"length.langdb", good});
    // The four bytes before the text hold its length. The new value claims 268435456 characters,
    // far past the end of the file.
    PutU32(cases.back().bytes, text - 4, 0x10000000);
    // Ends the file after "He", inside a string whose length promises six characters.
    cases.push_back({"cut.langdb", std::vector<char>(good.begin(), good.begin() + std::ptrdiff_t(text + 2))});
    for (const Case& c : cases)
        WriteBytes(c.name, c.bytes);
    mDirectory->ScanSubFolders();

    LanguageDatabase::SetGameLangDB(String("english.langdb"));
    ASSERT_NE(Game(), nullptr);
    for (const Case& c : cases) {
        mCapture.Clear();
        EXPECT_EQ(LanguageDatabase::GetUsable(Handle<LanguageDatabase>(String(c.name))), nullptr) << c.name;
        LanguageDatabase::SetGameLangDB(String(c.name));
        EXPECT_EQ(LanguageDatabase::GetGameLangDB().GetObjectName(), String("english.langdb")) << c.name;
        EXPECT_FALSE(Lines().empty()) << c.name;
    }
    EXPECT_EQ(PrefString("Game Language"), "english");
}

// The order of the three attempts decides between records. "17.wav" is the animation of record 1
// and also begins with the id of record 17, and record 1 wins; "17.anm" is named by no record, so
// its number leads to 17.
TEST_F(LanguageDatabaseTest, FindByFileNameTriesAnimationVoiceThenTheLeadingNumber)
{
    LanguageDatabase database;
    Fill(database, {{1, "", "", "17.wav"}, {5, "", "", "", "talk.wav"}, {17}, {42, "", "", "", "42.wav"}});
    struct Case {
        const char* name;
        int32_t id;  // 0: none
    };
    const Case cases[] = {
        {"17.wav", 1},      // record 1 names it as its animation, before record 17
        {"talk.wav", 5},
        {"TALK.wav", 0},    // exact bytes only
        {"42.wav", 42},
        {"17.anm", 17},
        {"0.wav", 0},       // id 0 never matches
        {"5", 5},
        {"99.wav", 0},
        {"", 0},            // an empty handle names no file
        {"99999999999999.wav", 0},
    };
    for (const Case& c : cases) {
        Ptr<LanguageResource> found = database.FindResourceByFileName(String(c.name));
        // No record here has id 0, so 0 can stand for nothing found.
        EXPECT_EQ(found.Get() != nullptr ? found->GetId() : 0, c.id) << c.name;
    }
    // A negative id gives no record. Record 5 is held, but RemoveResource returns false and all
    // four records stay.
    EXPECT_EQ(database.AddResource(-1).Get(), nullptr);
    EXPECT_FALSE(database.RemoveResource(5));
    EXPECT_EQ(database.mLanguageResources.size(), 4u);
    database.Clear();
    EXPECT_TRUE(database.mLanguageResources.empty());
}

// The steps build on each other: the old language is closed before the new one is opened, and the
// first step has none to close. "Game Language" keeps the case of the file name, "German", while
// the localization is opened as "german". Open names that are not the game's language stay.
TEST_F(LanguageDatabaseTest, SettingTheGameDatabaseOpensItsLanguage)
{
    WriteStandard("German.langdb", "Hallo.");
    WriteStandard("spanish.langdb", "Hola.");
    SetOpenLocalizations({"uncut"});

    struct Step {
        const char* name;
        std::vector<std::string> opened;
        const char* language;
        std::vector<std::string> open;
    };
    const Step steps[] = {
        {"German.langdb", {"+german"}, "German", {"german", "uncut"}},
        // The same database again changes nothing.
        {"German.langdb", {}, "German", {"german", "uncut"}},
        {"spanish.langdb", {"-german", "+spanish"}, "spanish", {"spanish", "uncut"}},
    };
    for (const Step& step : steps) {
        mOpened.clear();
        LanguageDatabase::SetGameLangDB(String(step.name));
        EXPECT_EQ(mOpened, step.opened) << step.name;
        EXPECT_EQ(PrefString("Game Language"), step.language) << step.name;
        std::vector<std::string> open;
        for (const String& name : OpenLocalizations())
            open.emplace_back(name.c_str());
        EXPECT_EQ(open, step.open) << step.name;
        const Handle<LanguageDatabase> game = LanguageDatabase::GetGameLangDB();
        // The game's database is pinned so that the cache cannot purge it; releasing it below must
        // take the flag away again.
        EXPECT_TRUE(game.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eNonPurgable)) << step.name;
        EXPECT_FALSE(Game()->mbModified);
    }
    EXPECT_EQ(Game()->FindResource(1)->GetText(), String("Hola."));

    // This handle is kept so that the flag can still be read after the game has let go of the
    // database.
    Handle<LanguageDatabase> spanish = LanguageDatabase::GetGameLangDB();
    mOpened.clear();
    LanguageDatabase::ReleaseGameLangDB();
    EXPECT_EQ(mOpened, std::vector<std::string>{"-spanish"});
    EXPECT_TRUE(LanguageDatabase::GetGameLangDB().IsEmpty());
    EXPECT_FALSE(spanish.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eNonPurgable));
}

// Case is ignored and the extension may be missing, as "FRENCH.langdb" and "polish" show. A name
// outside the list, known language or not, falls back to "english".
TEST_F(LanguageDatabaseTest, LocaleFollowsTheSevenLanguagesElseEnglish)
{
    const std::pair<const char*, const char*> cases[] = {
        {"German.langdb", "german"},   {"FRENCH.langdb", "french"},  {"italian.langdb", "italian"},
        {"czech.langdb", "czech"},     {"polish", "polish"},         {"russian.langdb", "russian"},
        {"spanish.langdb", "spanish"}, {"english.langdb", "english"}, {"japanese.langdb", "english"},
        {"korean.langdb", "english"},  {"portuguese.langdb", "english"}, {"dutch.langdb", "english"},
        {"hungarian.langdb", "english"}, {"simple chinese.langdb", "english"},
        {"traditional chinese.langdb", "english"}, {"klingon.langdb", "english"},
    };
    for (const auto& [name, locale] : cases)
        EXPECT_STREQ(GetLocaleLanguage(String(name)), locale) << name;
}

// The bracketed direction and the space after it are not counted, so "[softly] Hello." gives 6.
// The silent line gives nothing even though it is marked voiced. Prefixes match in any case, an
// empty prefix matches all lines, and true as second argument leaves out lines without the voiced
// flag, here "Four".
TEST_F(LanguageDatabaseTest, CountCharactersCountsDisplayedTextOfMatchingLines)
{
    LanguageDatabase database;
    Fill(database, {{1, "GUIDE", "[softly] Hello.", "", "", LanguageResource::eIsVoiced},
                    {2, "guide", "Four", "", "", 0},
                    {3, "GUIDE", "Silent line", "", "", LanguageResource::eIsSilent | LanguageResource::eIsVoiced},
                    {4, "BOY", "Yo", "", "", LanguageResource::eIsVoiced}});
    EXPECT_EQ(database.CountCharacters(), 6 + 4 + 2);
    EXPECT_EQ(database.CountCharacters(String("Guide")), 6 + 4);
    EXPECT_EQ(database.CountCharacters(String("GUIDE"), true), 6);
    EXPECT_EQ(database.CountCharacters(String(), true), 6 + 2);
}

// Without the preference all three questions are answered yes, even for record 3, which does not
// exist. With it, editing needs a record that is marked modified, and deleting needs one that
// exists.
TEST_F(LanguageDatabaseTest, EditingPredicatesFollowTheLocalDatabasePreference)
{
    LanguageDatabase database;
    Fill(database, {{1}, {2}});
    // Record 1 stays marked as modified from being filled, and that is the difference between the
    // two.
    database.mLanguageResources[2].SetModified(false);
    for (int32_t id : {1, 2, 3}) {
        EXPECT_TRUE(database.CanAddRecord(id));
        EXPECT_TRUE(database.CanEditRecord(id));
        EXPECT_TRUE(database.CanDeleteRecord(id));
    }
    Prefs().SetKeyValue(Symbol("SQL Use Only Local Database"), true);
    EXPECT_TRUE(database.CanEditRecord(1));
    EXPECT_FALSE(database.CanEditRecord(2));
    EXPECT_FALSE(database.CanEditRecord(3));
    EXPECT_TRUE(database.CanDeleteRecord(2));
    EXPECT_FALSE(database.CanDeleteRecord(3));
    EXPECT_TRUE(database.RecordExists(1));
    EXPECT_FALSE(database.RecordExists(3));
}

// Asking for the name also leaves it in the preference. Availability compares that name with the
// files without regard to case, so "English.langdb" serves for "english.langdb", and it follows
// the preference when that changes to a file that is not there.
TEST_F(LanguageDatabaseTest, DatabaseNamePreferenceAndAvailability)
{
    EXPECT_EQ(LanguageDatabase::GetLanguageDatabaseName(), String("english.langdb"));
    EXPECT_EQ(PrefString("Game Language Database"), "english.langdb");
    EXPECT_FALSE(LanguageDatabase::IsGameDatabaseAvailable());
    WriteStandard("English.langdb");
    mDirectory->ScanSubFolders();
    EXPECT_TRUE(LanguageDatabase::IsGameDatabaseAvailable());
    Prefs().SetKeyValue(Symbol("Game Language Database"), String("french.langdb"));
    EXPECT_FALSE(LanguageDatabase::IsGameDatabaseAvailable());
}

// The folder is made and scanned first so that the save has a place to write to. The values are
// then read back through a handle, from the file's full path.
TEST_F(LanguageDatabaseTest, SavedLanguagePreferencesAreEnglishAndReadOnly)
{
    MakeFolder("Properties/Preferences");
    mDirectory->ScanSubFolders();
    ASSERT_TRUE(LanguageDatabase::SaveLanguagePreferences());
    Handle<PropertySet> saved(String("c:\\game\\Properties\\Preferences\\prefs_language.prop"));
    ASSERT_NE(saved.GetObject(), nullptr);
    String value;
    ASSERT_TRUE(saved->GetKeyValue(Symbol("Game Language Database"), value));
    EXPECT_EQ(value, String("english.langdb"));
    ASSERT_TRUE(saved->GetKeyValue(Symbol("System Language"), value));
    EXPECT_EQ(value, String("english"));
    ASSERT_TRUE(saved->GetKeyValue(Symbol("Game Language"), value));
    EXPECT_EQ(value, String("english"));
    const auto permissions = std::filesystem::status(HostPath("Properties/Preferences/prefs_language.prop")).permissions();
    // The owner's write permission must be gone from the file on the host.
    EXPECT_EQ(permissions & std::filesystem::perms::owner_write, std::filesystem::perms::none);
}

}  // namespace
