/*
 * Gives the language code typed access to the cached preference set and writes preference files.
 * The getters and setters each fetch the set anew through GetPrefs, so nothing is remembered
 * between calls and a set that appears later is picked up. The setters change the set in memory
 * and do not call the file writer. WriteReadOnlyPrefsFile is separate: it writes the set its
 * caller passes, not the cached one.
 */
#include "language/LanguagePrefs.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

namespace LanguagePrefs {

namespace {

constexpr const char* kPrefsName = "prefs.prop";
constexpr const char* kOpenLocalizations = "Open Localizations";

}  // namespace

Handle<PropertySet> GetPrefs()
{
    Handle<PropertySet> prefs;
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (cache == nullptr)
        return prefs;
    Ptr<HandleObjectInfo> entry = cache->FindCachedObject(String(kPrefsName));
    // A name the preferences do not hold could be anything a game put in the cache.
    if (entry.Get() != nullptr && entry->GetClassDescription() == GetMetaClassDescription<PropertySet>())
        prefs = Handle<PropertySet>(entry);
    return prefs;
}

bool GetString(const char* key, String& out)
{
    // The local handle stays alive for as long as the raw pointer taken from it is used; the other
    // accessors do the same.
    Handle<PropertySet> prefs = GetPrefs();
    PropertySet* set = prefs.GetObject();
    return set != nullptr && set->GetKeyValue(Symbol(key), out);
}

float GetFloat(const char* key, float fallback)
{
    Handle<PropertySet> prefs = GetPrefs();
    PropertySet* set = prefs.GetObject();
    float value = fallback;
    // The lookup's result decides, not the value: with a fallback of 1.5, a missing key gives 1.5,
    // while a stored 0 gives 0.
    return set != nullptr && set->GetKeyValue(Symbol(key), value) ? value : fallback;
}

bool GetBool(const char* key, bool fallback)
{
    Handle<PropertySet> prefs = GetPrefs();
    PropertySet* set = prefs.GetObject();
    bool value = fallback;
    return set != nullptr && set->GetKeyValue(Symbol(key), value) ? value : fallback;
}

Set<String> GetOpenLocalizations()
{
    Set<String> names;
    Handle<PropertySet> prefs = GetPrefs();
    if (PropertySet* set = prefs.GetObject())
        set->GetKeyValue(Symbol(kOpenLocalizations), names);
    return names;
}

bool SetString(const char* key, const String& value)
{
    Handle<PropertySet> prefs = GetPrefs();
    PropertySet* set = prefs.GetObject();
    return set != nullptr && set->SetKeyValue(Symbol(key), value);
}

bool SetOpenLocalizations(const Set<String>& names)
{
    Handle<PropertySet> prefs = GetPrefs();
    PropertySet* set = prefs.GetObject();
    // The whole set goes under the key, so a caller adding one name has to pass the names already
    // open as well.
    return set != nullptr && set->SetKeyValue(Symbol(kOpenLocalizations), names);
}

bool WriteReadOnlyPrefsFile(const char* fileName, PropertySet& prefs)
{
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr)
        return false;
    const String name(fileName);
    String path = fs->GetSpecialDirectoryPath(FileSysBase::kSpecialGameData);
    // No separator is added in front, so the folder path must already end with one.
    path.Append("Properties\\Preferences\\");
    path.Append(name);
    // An earlier call left the file read-only, which would make the open below fail.
    fs->SetFileAccess(name, 1);
    bool written = false;
    MetaStream stream;
    if (stream.Open(path, MetaStream::eMode_Write)) {
        const bool body = Meta::PerformOperation(&prefs, GetMetaClassDescription<PropertySet>(), nullptr,
                                                 eMetaOp_Serialize, &stream) != eMetaOp_Fail;
        // A body that serialized is not enough: the file counts as written only once Close
        // succeeds. After a failed body the stream is discarded instead.
        if (body)
            written = stream.Close();
        else
            stream.Discard();
    }
    // Reached after a failed open or body too, so the file does not stay writable.
    fs->SetFileAccess(name, 2);
    return written;
}

}  // namespace LanguagePrefs
