// The language register: its file, its look-up through the preferences and the default
// preference file that names it.
#include "DialogLanguageEnv.h"

#include "language/graph/LanguageRegister.h"
#include "meta/MetaIntrinsicTypes.h"

#include <filesystem>

namespace {

using languagetest::DialogLanguageEnv;

// Writes small resources through the dialog test environment and loads them back through handles
// to check the register's stored counter, its look-up by a preference key and the default
// preference file. The tests share the environment's preferences, cache and game folder, so a
// resource is written before a handle names it, and a preference is set before the look-up that
// reads it.
class LanguageRegisterTest : public DialogLanguageEnv {};

TEST_F(LanguageRegisterTest, RegisterFilesKeepTheirNextID)
{
    LanguageRegister fresh;
    EXPECT_EQ(fresh.miNextUniqueID, 1);
    EXPECT_EQ(fresh.RequestID(), -1);
    EXPECT_EQ(fresh.GetMetaClassDescription(), GetMetaClassDescription<LanguageRegister>());

    LanguageRegister saved;
    saved.miNextUniqueID = 7;
    WriteResource("register.lanreg", saved);
    Handle<LanguageRegister> loaded(String("register.lanreg"));
    ASSERT_NE(loaded.GetObject(), nullptr);
    EXPECT_EQ(loaded->miNextUniqueID, 7);
    // Writing the loaded object again must give the same bytes, which shows that reading loses
    // nothing the file stores.
    WriteResource("again.lanreg", *loaded.GetObject());
    EXPECT_EQ(ReadBytes("again.lanreg"), ReadBytes("register.lanreg"));
}

TEST_F(LanguageRegisterTest, ThePreferenceNamesTheRegister)
{
    // Missing key: the placeholder of the empty name, which never loads.
    Handle<LanguageRegister> none = GetLanguageRegister();
    EXPECT_TRUE(none.GetObjectName().Empty());
    EXPECT_EQ(none.GetObject(), nullptr);

    LanguageRegister saved;
    saved.miNextUniqueID = 3;
    WriteResource("project.lanreg", saved);
    Prefs().SetKeyValue(Symbol("Language Register Name"), String("project.lanreg"));
    Handle<LanguageRegister> named = GetLanguageRegister();
    ASSERT_NE(named.GetObject(), nullptr);
    EXPECT_EQ(named->miNextUniqueID, 3);

    // Without preferences: the empty handle.
    mPrefs.GetHandleObjectInfo()->SetNonPurgable(false);
    // The preferences must really leave the cache here: flags are cleared and the handle is reset
    // before the purge, and entries are freed last, otherwise the look-up could still find the
    // set.
    mCache->ClearNonPurgableFlags();
    mPrefs.Reset();
    mCache->PurgeAll();
    HandleObjectInfo::FreeUnreferencedEntries();
    EXPECT_TRUE(GetLanguageRegister().IsEmpty());
}

TEST_F(LanguageRegisterTest, DefaultPreferencesAreWrittenReadOnly)
{
    MakeFolder("Properties/Preferences");
    mDirectory->ScanSubFolders();
    // The second run has to replace the file that the first one left without write permission.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(WriteDefaultLanguagePrefs()) << run;
        const auto permissions = std::filesystem::status(HostPath("Properties/Preferences/prefs_lang.prop")).permissions();
        EXPECT_EQ(permissions & std::filesystem::perms::owner_write, std::filesystem::perms::none) << run;
    }
    Handle<PropertySet> saved(String("c:\\game\\Properties\\Preferences\\prefs_lang.prop"));
    ASSERT_NE(saved.GetObject(), nullptr);
    String value;
    ASSERT_TRUE(saved->GetKeyValue(Symbol("Language Register Name"), value));
    EXPECT_EQ(value, String("register.lanreg"));
    EXPECT_EQ(saved->GetOwnKeyCount(), 1);
}

}  // namespace
