#pragma once
// A project's register of language ids ("lanreg"): the state of one number generator. Its name is
// the preference "Language Register Name"; "prefs_lang.prop" names "register.lanreg". Nothing
// draws ids from it yet.

#include "resources/HandleBase.h"
#include "resources/UID.h"

#include <cstdint>

class LanguageRegister : public UID::Generator {
public:
    LanguageRegister() = default;
    LanguageRegister(const LanguageRegister& other) = default;
    ~LanguageRegister() override = default;

    MetaClassDescription* GetMetaClassDescription() const override;
    // No ids are handed out: -1.
    int32_t RequestID() { return -1; }
};

// The register the preferences name (the placeholder when the key is missing); empty without
// preferences.
Handle<LanguageRegister> GetLanguageRegister();
// Writes "Properties\Preferences\prefs_lang.prop" below the game data folder with its one key,
// then leaves the file read-only. False when it could not be written.
bool WriteDefaultLanguagePrefs();
