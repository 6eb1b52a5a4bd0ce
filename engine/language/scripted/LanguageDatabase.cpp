/*
 * Keeps one handle to the game's language database and answers lookups, counts and editing
 * questions about the records inside a database. SetGameLangDB loads the new database first, then
 * releases the old one, swaps the handle, makes cached records resolve again, and sets up
 * localization, locale and game language. The record loader in LanguageResource reads that same
 * handle, so the handle has to change before the cached records are dropped. The preference
 * helpers name the default database and look for it among the files.
 */
#include "language/scripted/LanguageDatabase.h"

#include "foundation/ConsoleLine.h"
#include "language/LanguagePrefs.h"
#include "language/LanguageJoints.h"
#include "language/LanguageTable.h"
#include "language/LineText.h"
#include "meta/MetaOperations.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <climits>
#include <clocale>

namespace {

Handle<LanguageDatabase> gGameLangDB;

String WithoutExtension(const String& name)
{
    String cut = name;
    cut.RemoveExtension();
    return cut;
}

void SetNonPurgable(const Handle<LanguageDatabase>& handle, bool on)
{
    if (HandleObjectInfo* entry = handle.GetHandleObjectInfo())
        entry->SetNonPurgable(on);
}

// "langres" entries point into the game's database: when it changes they would point into one
// that may be unloaded, so they look their record up again on next use.
void ForgetResolvedRecords()
{
    MetaClassDescription* recordType = GetMetaClassDescription<LanguageResource>();
    for (HandleObjectInfo* entry = HandleObjectInfo::GetListHead(); entry != nullptr; entry = entry->GetNext()) {
        if (entry->GetClassDescription() == recordType) {
            entry->SetObject(nullptr);
            entry->MarkNeedsLoad();
        }
    }
}

}  // namespace

int32_t LeadingInteger(const String& text)
{
    // atoi's reading, saturated instead of overflowing.
    const char* p = text.CStr();
    // Tab to carriage return, together with the space, is the set of blanks that isspace accepts
    // in the C locale.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        // Capping at 2147483648, one above INT_MAX, after each digit keeps the 64-bit value from
        // overflowing however many digits follow. It also leaves room for the lower limit:
        // "-2147483649" is capped, negated and returned as -2147483648, while the same digits
        // without the sign end as 2147483647.
        if (value > int64_t(INT_MAX) + 1)
            value = int64_t(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return int32_t(value);
}

const char* GetLocaleLanguage(const String& databaseName)
{
    static const char* const kLocales[] = {"german", "french", "italian", "czech", "polish", "russian", "spanish"};
    const String language = WithoutExtension(databaseName);
    for (const char* locale : kLocales) {
        if (language.EqualsNoCase(locale))
            return locale;
    }
    return "english";
}

Handle<LanguageDatabase> LanguageDatabase::GetGameLangDB() { return gGameLangDB; }

LanguageDatabase* LanguageDatabase::GetUsable(const Handle<LanguageDatabase>& handle)
{
    // The type is compared before GetObject, because that call may load the resource and its
    // result is used as a LanguageDatabase.
    if (handle.IsEmpty() || handle.GetObjectDescription() != GetMetaClassDescription<LanguageDatabase>())
        return nullptr;
    return handle.GetObject();
}

void LanguageDatabase::SetGameLangDB(const String& name)
{
    Handle<LanguageDatabase> wanted(name);
    // Two handles with one cache entry mean the same database, so choosing the current one again
    // skips the release and the reopening.
    if (wanted.GetHandleObjectInfo() == gGameLangDB.GetHandleObjectInfo())
        return;
    LanguageDatabase* database = GetUsable(wanted);
    // A database that does not load would leave every line without text: the game keeps the
    // one it has.
    if (database == nullptr) {
        ConsoleLine(0, nullptr) << "Cannot load language database \"" << name << "\"; the game language stays \""
                                << gGameLangDB.GetObjectName() << "\".";
        return;
    }
    // This must run while the old handle is still in place, since the localization to close is
    // named after it.
    ReleaseGameLangDB();
    gGameLangDB = wanted;
    ForgetResolvedRecords();
    // For "French.langdb" the localization is "french"; ReleaseGameLangDB builds the name the same
    // way, so the one opened here is the one closed there.
    LanguageJoints::Get().SetLocalizationOpen(WithoutExtension(gGameLangDB.GetObjectName()).ToLowerCopy(), true);
    // Usually no host locale has such a name, and then nothing changes.
    std::setlocale(LC_CTYPE, GetLocaleLanguage(name));
    SetNonPurgable(gGameLangDB, true);
    database->mbModified = false;
    SetGameLanguage(WithoutExtension(name));
}

void LanguageDatabase::ReleaseGameLangDB()
{
    // The handle goes even when its database is gone: a handle kept past shutdown would outlive
    // the cache entries it points into.
    if (LanguageDatabase* database = GetUsable(gGameLangDB)) {
        LanguageJoints::Get().SetLocalizationOpen(WithoutExtension(gGameLangDB.GetObjectName()).ToLowerCopy(), false);
        // A record a script holds must not be unloaded under it.
        if (!database->mbHeldByScripts)
            SetNonPurgable(gGameLangDB, false);
    }
    gGameLangDB.Reset();
    ForgetResolvedRecords();
}

Ptr<LanguageResource> LanguageDatabase::FindResource(int32_t id)
{
    auto found = mLanguageResources.find(id);
    return Ptr<LanguageResource>(found != mLanguageResources.end() ? &found->second : nullptr);
}

Ptr<LanguageResource> LanguageDatabase::FindResourceByFileName(const String& name)
{
    const int32_t id = LeadingInteger(name);
    // An empty handle names no file: an empty name must not find every record without one.
    if (name.Empty())
        return Ptr<LanguageResource>();
    for (auto& [key, record] : mLanguageResources) {
        // The number counts only when it is not 0: "12.wav" reaches record 12, yet a record met
        // earlier that names "12.wav" as its voice wins.
        if (record.mhAnimation.GetObjectName() == name || record.mhVoiceData.GetObjectName() == name || (id != 0 && record.mId == id))
            return Ptr<LanguageResource>(&record);
    }
    return Ptr<LanguageResource>();
}

Ptr<LanguageResource> LanguageDatabase::AddResource(int32_t) { return Ptr<LanguageResource>(); }

bool LanguageDatabase::RemoveResource(int32_t id)
{
    (void)FindResource(id);
    return false;
}

int32_t LanguageDatabase::CountCharacters(const String& prefix, bool voicedOnly) const
{
    // Summed in 64 bits so that the clamp at the end sees the true total instead of a wrapped one.
    int64_t count = 0;
    for (const auto& [key, record] : mLanguageResources) {
        if (!prefix.Empty() && !record.mPrefix.EqualsNoCase(prefix.View()))
            continue;
        if (voicedOnly && !record.HasFlag(LanguageResource::eIsVoiced))
            continue;
        if (record.HasFlag(LanguageResource::eIsSilent))
            continue;
        // The markup is stripped from a copy, because the stored text has to keep it.
        String text = record.mText;
        StripTextMarkup(text);
        count += text.Length();
    }
    return count > INT32_MAX ? INT32_MAX : int32_t(count);
}

namespace {

bool OnlyLocalDatabase() { return LanguagePrefs::GetBool("SQL Use Only Local Database", false); }

}  // namespace

bool LanguageDatabase::CanAddRecord(int32_t) const { return true; }

bool LanguageDatabase::CanEditRecord(int32_t id) const
{
    // Without the local-only preference every id passes, even one that has no record. With it, the
    // record must exist and have bit 0 of its modified word set.
    if (!OnlyLocalDatabase())
        return true;
    auto found = mLanguageResources.find(id);
    return found != mLanguageResources.end() && (found->second.mModified & 1u) != 0;
}

// In the local-only case it is enough that the record exists; unlike CanEditRecord, the modified
// bit plays no part.
bool LanguageDatabase::CanDeleteRecord(int32_t id) const { return !OnlyLocalDatabase() || RecordExists(id); }

bool LanguageDatabase::RecordExists(int32_t id) const { return mLanguageResources.count(id) != 0; }

String LanguageDatabase::GetLanguageDatabaseName()
{
    if (ObjCacheMgr::Get() == nullptr)
        return String();
    static const char* const kKey = "Game Language Database";
    String name;
    // A missing preference is written back, so merely asking for the name can change the
    // preferences.
    if (!LanguagePrefs::GetString(kKey, name)) {
        name = String("english.langdb");
        LanguagePrefs::SetString(kKey, name);
    }
    return name;
}

bool LanguageDatabase::IsGameDatabaseAvailable()
{
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr)
        return false;
    Set<String> names;
    fs->GetFileNamesOfType(names, GetMetaClassDescription<LanguageDatabase>());
    if (names.empty())
        return false;
    const String wanted = GetLanguageDatabaseName();
    for (const String& path : names) {
        // Only the file part of each path is compared, without regard to case, so the folder a
        // database lies in does not matter.
        if (path.FileName().EqualsNoCase(wanted.View()))
            return true;
    }
    return false;
}

bool LanguageDatabase::SaveLanguagePreferences()
{
    if (FileSysBase::Get() == nullptr)
        return false;
    PropertySet prefs;
    const String english = LanguageNameFromIndex(1);
    // The database file is named after the language, with the extension taken from the type's
    // description, so it follows the type if that extension changes.
    String database = english;
    database.Append('.');
    database.Append(GetMetaClassDescription<LanguageDatabase>()->mpExt);
    prefs.SetKeyValue(Symbol("Game Language Database"), database);
    prefs.SetKeyValue(Symbol("System Language"), english);
    prefs.SetKeyValue(Symbol("Game Language"), english);
    return LanguagePrefs::WriteReadOnlyPrefsFile("prefs_language.prop", prefs);
}

int LanguageDatabase::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                              void* userData)
{
    const int result = Meta::MetaOperation_SerializeDefault(object, type, member, userData);
    // The name is taken from the stream after the members are done, so it overrides whatever they
    // left in mName and follows a renamed file. It is set even when the members failed.
    if (auto* stream = static_cast<MetaStream*>(userData); stream != nullptr && object != nullptr)
        static_cast<LanguageDatabase*>(object)->mName = stream->GetFileName().FileName();
    // Every result other than a failure is reported as success.
    return result == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}
