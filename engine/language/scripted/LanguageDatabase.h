#pragma once
// The container of the older dialogs' lines ("langdb"): LanguageResource records by id. Exactly
// one database at a time is the game's: it decides which record each "<id>.langres" name
// reaches, opens its language as a localization, sets the character-type locale and the
// preference "Game Language", and stays loaded while it is the game's.
//
// Main thread only.

#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "language/scripted/LanguageResource.h"
#include "language/scripted/LegacyLanguageMeta.h"

class LanguageDatabase {
public:
    LanguageDatabase() = default;

    static Handle<LanguageDatabase> GetGameLangDB();
    static void SetGameLangDB(const String& name);
    static void ReleaseGameLangDB();

    // A handle's database, loading it now when needed; null for an empty or failed handle.
    static LanguageDatabase* GetUsable(const Handle<LanguageDatabase>& handle);

    Ptr<LanguageResource> FindResource(int32_t id);
    // The first record, in id order, whose animation or voice is named so (exact bytes), or whose
    // id is the name's leading digits read as a number (never 0).
    Ptr<LanguageResource> FindResourceByFileName(const String& name);
    // Records are made by the authoring tools only: always null.
    Ptr<LanguageResource> AddResource(int32_t id);
    // Not supported here: always false.
    bool RemoveResource(int32_t id);
    void Clear() { mLanguageResources.clear(); }
    // Bytes of the displayed texts of the records with that prefix (any case; all when empty),
    // voiced ones only when asked, silent ones never.
    int32_t CountCharacters(const String& prefix = String(), bool voicedOnly = false) const;

    // The editing tools' questions, answered for the tool's database.
    bool CanAddRecord(int32_t id) const;
    bool CanEditRecord(int32_t id) const;
    bool CanDeleteRecord(int32_t id) const;
    bool RecordExists(int32_t id) const;

    // The preference "Game Language Database", set to "english.langdb" when missing; empty
    // without an object cache.
    static String GetLanguageDatabaseName();
    static bool IsGameDatabaseAvailable();
    // Writes "Properties\Preferences\prefs_language.prop" below the game data folder with the
    // English defaults.
    static bool SaveLanguagePreferences();

    // The type's serialize operation: the members, then the stream's file name as the name.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);

    String mName;
    bool mbModified = false;
    // A script holds one of its records: the database stays loaded from then on.
    bool mbHeldByScripts = false;
    Map<int32_t, LanguageResource> mLanguageResources;
};

// The leading decimal integer of a name as atoi reads it (blanks and a sign first), saturated at
// the int32 limits; 0 when there is none.
int32_t LeadingInteger(const String& text);
// The character-type locale a database name selects: "german", "french", "italian", "czech",
// "polish", "russian" or "spanish" by its name without extension (any case), else "english".
const char* GetLocaleLanguage(const String& databaseName);
