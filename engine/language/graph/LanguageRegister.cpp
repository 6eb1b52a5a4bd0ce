/*
 * Finds the language register through the preferences and writes the preference file that names
 * one, so the key text has to stay the same in both functions.
 */
#include "language/graph/LanguageRegister.h"

#include "language/graph/LanguageDialogMeta.h"
#include "language/LanguagePrefs.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"

MetaClassDescription* LanguageRegister::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<LanguageRegister>();
}

Handle<LanguageRegister> GetLanguageRegister()
{
    Handle<PropertySet> prefs = LanguagePrefs::GetPrefs();
    if (prefs.GetObject() == nullptr)
        return Handle<LanguageRegister>();
    String name;
    LanguagePrefs::GetString("Language Register Name", name);
    return Handle<LanguageRegister>(name);
}

bool WriteDefaultLanguagePrefs()
{
    PropertySet prefs;
    // The set is built here from nothing, so no value of the loaded preferences reaches the file.
    prefs.SetKeyValue(Symbol("Language Register Name"), String("register.lanreg"));
    return LanguagePrefs::WriteReadOnlyPrefsFile("prefs_lang.prop", prefs);
}
