/*
 * Reads and writes named text values in a settings store: per-user settings, and install values
 * such as language, save folder name and cipher key. Callers pass a section or use the install
 * key; the helpers build the full key path, fetch the current store, run one operation on it and
 * pass the result through a reporter that prints file problems. The store is either one set from
 * outside or the user's own, opened anew for each request. Games get a separate registry file in
 * their own user folder, which never falls back to the shared store.
 */
#include "app/host/RegistrySettings.h"

#include "app/host/GameNames.h"
#include "os/EnginePath.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "os/Registry.h"
#include "meta/CipherKeySetting.h"
#include "foundation/ConsoleLine.h"

#include <algorithm>

#include <cstdlib>
#include <optional>

namespace {

// Not owned: a registry set here must stay alive until another, or null, is set.
os::Registry* sRegistry = nullptr;

os::Registry& Store()
{
    // The override is returned as it is and is not reopened.
    if (sRegistry)
        return *sRegistry;
    static std::optional<os::Registry> user;
    // This replaces the object behind references returned earlier, so callers take a reference for
    // one operation and do not keep it.
    user.emplace(os::Registry::ForUser());  // the config folder is looked up anew each time
    return *user;
}

// The language of the user's locale, as the default of an install without a language value.
String UserLanguageDefault()
{
    // The first variable that is set and not empty wins: with LC_ALL empty, LC_MESSAGES unset and
    // LANG "de_DE.UTF-8", the code is "de" and the answer "german".
    const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string locale;
    for (const char* var : vars) {
        const char* v = std::getenv(var);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    // An empty locale gives an empty code, and "C" gives "c"; both fall through to "english".
    const std::string code = os::LowerAscii(locale.substr(0, 2));
    if (code == "de")
        return "german";
    if (code == "es")
        return "spanish";
    if (code == "fr")
        return "french";
    if (code == "it")
        return "italian";
    return "english";
}

}  // namespace

void SetRegistryForEngine(os::Registry* registry) { sRegistry = registry; }

os::Registry& GetRegistryForEngine() { return Store(); }

os::Registry* GetGameRegistry(bool forWrite)
{
    FileSysBase* fs = FileSysBase::Get();
    // The cast also yields null for a directory of another type, so one null test below covers all
    // these cases.
    auto* user = fs != nullptr ? dynamic_cast<DirectoryWin32*>(fs->GetSpecialDirectory(FileSysBase::kSpecialUser))
                               : nullptr;
    if (user == nullptr || user->IsUnavailable() || user->GetHostFolder().empty() ||
        (forWrite && user->IsReadOnly()))
        return nullptr;
    // Looked up anew each time: a restart may choose another folder.
    thread_local std::optional<os::Registry> game;
    // Each thread has its own object, replaced here, so a returned pointer serves only until the
    // same thread asks again.
    game.emplace(user->GetHostFolder() + "/registry.cfg");
    return &*game;
}

os::OsError Reported(const os::Registry& store, os::OsError result)
{
    // The store call is an argument of this function, so it has already run when the problem text
    // is read.
    if (!store.GetProblem().empty())
        ConsoleLine(0, "FileSystem") << "Registry file " << store.GetProblem().c_str();
    return result;
}

bool WriteRegistryString(const char* text, os::RegistryHive hive, const String& subKey, const String& valueName)
{
    // Null text is written as an empty value; the value is not removed.
    std::string value = text ? text : "";
    if (value.size() > 255)
        value.resize(255);  // the stored limit; longer texts are cut, never run past it
    os::Registry& store = Store();
    return Reported(store, store.WriteString(hive, subKey.View(), valueName.View(), value)) == os::OsError::Ok;
}

bool ReadRegistryString(const String& subKey, os::RegistryHive hive, const String& valueName, String& out)
{
    std::string value;
    const os::Registry& store = Store();
    if (Reported(store, store.ReadString(hive, subKey.View(), valueName.View(), value)) != os::OsError::Ok)
        return false;
    // Longer text is cut here, not refused: 2000 bytes read as the first 1023.
    if (value.size() > 1023)
        value.resize(1023);
    // The result ends at the first zero byte, so out never carries bytes past it; out is left
    // alone when the read fails.
    const size_t zero = value.find('\0');
    if (zero != std::string::npos)
        value.resize(zero);
    out = String(value.c_str());
    return true;
}

static String UserKey(const String& section)
{
    // Section "Audio" gives a key ending in "\Audio\"; readers and writers must both build it here
    // so that they meet at the same key.
    String key("Software\\Corvane Games\\");
    key.Append(section);
    key.Append("\\");
    return key;
}

bool SetUserSettingString(const String& section, const String& name, const String& text)
{
    return WriteRegistryString(text.CStr(), os::RegistryHive::CurrentUser, UserKey(section), name);
}

bool SetUserSettingInt(const String& section, const String& name, int value)
{
    // The number is stored as decimal text, so 42 reads back through GetUserSetting as "42".
    return WriteRegistryString(std::to_string(value).c_str(), os::RegistryHive::CurrentUser, UserKey(section), name);
}

bool GetUserSetting(const String& section, const String& name, String& out)
{
    return ReadRegistryString(UserKey(section), os::RegistryHive::CurrentUser, name, out);
}

String GetInstallKey()
{
    String key("Software\\Corvane Games\\");
    key.Append(GameNames::GetExecutableFileName());
    return key;
}

String GetInstallLanguage()
{
    const String key = GetInstallKey();
    const os::Registry& store = Store();
    // The key is tested before the value, to tell a missing install (locale default) from an
    // install without a usable language (empty string).
    if (Reported(store, store.OpenKey(os::RegistryHive::LocalMachine, key.View())) != os::OsError::Ok)
        return UserLanguageDefault();
    std::string value;
    // Unlike ReadRegistryString, a value of 1024 bytes or more is refused, not cut.
    if (store.ReadString(os::RegistryHive::LocalMachine, key.View(), "Language", value) != os::OsError::Ok ||
        value.size() >= 1024)
        return String();
    return String(value.c_str());
}

String GetRegistrySaveFolderName()
{
    std::string value;
    const os::Registry& store = Store();
    if (Reported(store, store.ReadString(os::RegistryHive::LocalMachine, GetInstallKey().View(), "SaveGameFolderName",
                                         value)) != os::OsError::Ok ||
        value.size() >= 1024)
        return String();
    // One folder name only: the value must not lead the save folder anywhere else.
    if (value.find_first_of("\\/:") != std::string::npos || os::CheckContainedName(value) != os::OsError::Ok ||
        value == "." || value == "..")
        return String();
    return String(value.c_str());
}

// No service on this platform says whether an account may play, and a missing service is leave to
// play, so the answer is always yes.
bool VerifyGameAccess() { return true; }

void ApplyCipherKeySetting()
{
    // Resetting first means that a failed read below leaves the built-in key in force, not one
    // from an earlier call.
    CipherKeySetting::Reset();
    std::string value;
    const os::Registry& store = Store();
    if (Reported(store, store.ReadString(os::RegistryHive::LocalMachine, GetInstallKey().View(), "Cipher Key", value)) !=
        os::OsError::Ok)
        return;
    // Set refuses (and reports by length only) what the key schedule cannot take.
    const size_t length = std::min<size_t>(value.size(), CipherKeySetting::kMaxKeyLength + 1);
    // The length is capped one past the limit, so an overlong value is still refused and not
    // accepted as a shortened key: with a limit of 72, 100 bytes are passed as 73.
    CipherKeySetting::Set(reinterpret_cast<const uint8_t*>(value.data()), uint32_t(length));
    // Must come after Set, which is handed these same bytes.
    std::fill(value.begin(), value.end(), '\0');
}
