// The localization script functions through the script state, over localization folders made in
// the test. The engine's side (the open set and the folders it opens) is a recorder here; the
// application's own tests and the demo run the real one.
#include "LanguageTestEnv.h"

#include "script/ScriptManager.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Two joints stand between the script functions and the engine. The first records each open or
// close and updates the stored preference; the second records the sets handed over for applying,
// so the tests can check both the calls and their order.
class LocalizationScripts : public languagetest::LanguageEnv {
protected:
    void SetUp() override
    {
        LanguageEnv::SetUp();
        MakeFolder("Localized/uncut");
        MakeFolder("Localized/french");
        // The folders were made on the host after the base class had set up the file system, so
        // the tree has to be scanned again before they can be found.
        mDirectory->ScanSubFolders();
        // As the engine starts: every localization folder hidden until it is opened.
        FileSys_Directory* localized = mFileSys.FindDirectory(String("c:\\game\\localized\\"));
        // The folder was made as "Localized" and is found here in lower case.
        ASSERT_NE(localized, nullptr);
        // The first call hides the folder with all below it and the second brings back the folder
        // alone. In the opposite order it would end up hidden itself.
        localized->SetUnavailable(true, true, String());
        localized->SetUnavailable(false, false, String());

        sTest = this;
        mLanguageJoints->SetLocalizationOpen = [](const String& name, bool open) {
            sTest->mOpened.emplace_back(name.c_str(), open);
            // Reads the stored set, changes it and writes it back. Names go in as lower case, so
            // 'UnCut' is stored as "uncut", while mOpened keeps the spelling that was passed.
            Set<String> set = sTest->OpenLocalizations();
            if (open)
                set.insert(name.ToLowerCopy());
            else
                set.erase(name.ToLowerCopy());
            sTest->Prefs().SetKeyValue(Symbol("Open Localizations"), set);
        };
        mLanguageJoints->ApplyOpenLocalizations = [](const Set<String>& names) {
            std::vector<std::string> applied;
            for (const String& name : names)
                applied.emplace_back(name.c_str());
            sTest->mApplied.push_back(applied);
        };
    }
    static inline LocalizationScripts* sTest = nullptr;
    void TearDown() override
    {
        // The setting is static and would otherwise carry over into later tests; resetting it here
        // also covers a test that stopped early.
        ScriptManager::SetPushTablesAsStrings(false);
        LanguageEnv::TearDown();
    }
    FileSys_Directory* Folder(const char* path) { return mFileSys.FindDirectory(String(path)); }

    std::vector<std::pair<std::string, bool>> mOpened;
    // One entry for each call, holding the names in the order of the set.
    std::vector<std::vector<std::string>> mApplied;
};

}  // namespace

TEST_F(LocalizationScripts, GetEnabledAsksTheFolderNotTheOpenSet)
{
    // The set and the folders disagree on purpose: "german" is listed without a folder, and
    // uncut's folder is available without being listed. Only the folder's state explains the
    // results below.
    SetOpenLocalizations({"german"});
    Folder("c:\\game\\localized\\uncut\\")->SetUnavailable(false, true, String());
    struct Case {
        const char* call;
        const char* result;
    };
    const Case cases[] = {
        {"LocalizationGetEnabled('uncut')", "true"},
        {"LocalizationGetEnabled('UNCUT')", "true"},
        {"LocalizationGetEnabled('french')", "false"},
        // Listed as open, but there is no folder.
        {"LocalizationGetEnabled('german')", "false"},
        {"LocalizationGetEnabled()", "false"},
        {"LocalizationGetEnabled(nil)", "false"},
        // Only folders the tree holds answer.
        {"LocalizationGetEnabled('..\\\\localized\\\\uncut')", "false"},
        {"LocalizationGetEnabled('uncut\\\\..\\\\uncut')", "false"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("r = ") + c.call), "") << c.call;
        EXPECT_EQ(Global("r"), c.result) << c.call;
    }
    // The count is 1 despite two arguments, so the arguments are not handed back along with the
    // answer.
    ASSERT_EQ(Run("n = select('#', LocalizationGetEnabled('uncut', 'extra'))"), "");
    EXPECT_EQ(Global("n"), "1");
}

TEST_F(LocalizationScripts, SetEnabledOpensThenAppliesTheStoredSet)
{
    SetOpenLocalizations({"english"});
    ASSERT_EQ(Run("n = select('#', LocalizationSetEnabled('UnCut', true))"), "");
    EXPECT_EQ(Global("n"), "0");
    ASSERT_EQ(Run("LocalizationSetEnabled('english')"), "");  // a missing flag closes
    EXPECT_EQ(mOpened, (std::vector<std::pair<std::string, bool>>{{"UnCut", true}, {"english", false}}));
    // Each applied set already contains the change made by the same call, which shows that the
    // joint for opening runs before the set is read and applied.
    EXPECT_EQ(mApplied, (std::vector<std::vector<std::string>>{{"english", "uncut"}, {"uncut"}}));

    ASSERT_EQ(Run("t = LocalizationGetAll() s = table.concat(t, ',')"), "");
    EXPECT_EQ(Global("s"), "uncut");
}

TEST_F(LocalizationScripts, GetAllListsTheOpenNamesAfterWhatWasPassed)
{
    SetOpenLocalizations({"uncut", "english", "Director"});
    ASSERT_EQ(Run("a, t = LocalizationGetAll('passed') s = table.concat(t, ',') n = table.getn(t)"), "");
    EXPECT_EQ(Global("a"), "passed");
    // The names come in byte order, which puts the capital of "Director" before the lower-case
    // names.
    EXPECT_EQ(Global("s"), "Director,english,uncut");
    EXPECT_EQ(Global("n"), "3");

    // With this setting each name is a result of its own instead of an entry in one table, still
    // after the passed value.
    ScriptManager::SetPushTablesAsStrings(true);
    ASSERT_EQ(Run("s = table.concat({LocalizationGetAll(1)}, ',')"), "");
    EXPECT_EQ(Global("s"), "1,Director,english,uncut");

    // Without the key the set is empty.
    Prefs().RemoveKey(Symbol("Open Localizations"));
    PropertySet::ProcessAllModified();
    // The setting is still on, so an empty set gives no results at all; otherwise there would be
    // one, an empty table.
    ASSERT_EQ(Run("n = select('#', LocalizationGetAll())"), "");
    EXPECT_EQ(Global("n"), "0");
}

TEST_F(LocalizationScripts, ClearAllEmptiesTheSetAndReturnsWhatWasPassed)
{
    SetOpenLocalizations({"uncut", "english"});
    ASSERT_EQ(Run("a, b = LocalizationClearAll('x', 2) n = table.getn(LocalizationGetAll())"), "");
    EXPECT_EQ(Global("a"), "x");
    EXPECT_EQ(Global("b"), "2");
    EXPECT_EQ(Global("n"), "0");
    // One call with an empty set, not an absence of calls: the outer list has one entry.
    EXPECT_EQ(mApplied, (std::vector<std::vector<std::string>>{{}}));

    // The key is made when it is missing.
    Prefs().RemoveKey(Symbol("Open Localizations"));
    PropertySet::ProcessAllModified();
    ASSERT_EQ(Run("LocalizationClearAll()"), "");
    EXPECT_TRUE(Prefs().ExistKey(Symbol("Open Localizations"), false));
    ScriptManager::SetPushTablesAsStrings(true);
    ASSERT_EQ(Run("n = select('#', LocalizationGetAll())"), "");
    EXPECT_EQ(Global("n"), "0");
}

TEST_F(LocalizationScripts, WithoutPreferencesNothingIsOpen)
{
    // The handle is released and the flag from SetUp cleared before purging, since the flag would
    // keep the preference set in the cache.
    mPrefs.Reset();
    mCache->ClearNonPurgableFlags();
    mCache->PurgeAll();
    ASSERT_EQ(Run("n = table.getn(LocalizationGetAll()) LocalizationClearAll()"), "");
    EXPECT_EQ(Global("n"), "0");
}
