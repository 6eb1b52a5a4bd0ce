#pragma once
// Values kept in the registry stand-in: per-user settings that scripts store, the installed
// language and the save folder name. Reads never ask for write access.

#include "foundation/String.h"

#include "os/OsError.h"
#include "os/RegistryText.h"

#include <string>

namespace os {
class Registry;
}

// The store used by everything below; null restores the user's own settings file (tests give
// their own).
void SetRegistryForEngine(os::Registry* registry);
os::Registry& GetRegistryForEngine();
// The game's own registry, which its scripts read and write: a file in its user-data folder, so
// that no game sets or fills another's keys. Null while there is no user-data folder, and for a
// write while it takes no writes: the engine's store, which the maker's other games read, never
// stands in.
os::Registry* GetGameRegistry(bool forWrite);
// After a call on a store: when it could not read or write its file (a text no reader takes, a file
// too large, a write the system refused), one console line naming the file and why. Returns result.
os::OsError Reported(const os::Registry& store, os::OsError result);

bool WriteRegistryString(const char* text, os::RegistryHive hive, const String& subKey, const String& valueName);
bool ReadRegistryString(const String& subKey, os::RegistryHive hive, const String& valueName, String& out);

bool SetUserSettingString(const String& section, const String& name, const String& text);
bool SetUserSettingInt(const String& section, const String& name, int value);
bool GetUserSetting(const String& section, const String& name, String& out);

// "Software\\Corvane Games\\<executable file name>": the install key.
String GetInstallKey();
// The installed language; the user-language default when the install key is missing, empty when
// the key has no usable "Language".
String GetInstallLanguage();
// The registry's save folder name when it is one plain folder name (no separators, not "." or
// "..", no control bytes, under 1024 bytes); empty otherwise.
String GetRegistrySaveFolderName();
// Whether the account may play.
bool VerifyGameAccess();
// Keys the block cipher from "Cipher Key" under the install key (text of 1 to 72 bytes), or with
// the built-in key when there is none. The key is never printed; a value that cannot be a key is
// reported by its length and the built-in key is used.
void ApplyCipherKeySetting();
