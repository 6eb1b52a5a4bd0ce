// Where games of the maker were installed and where their documents lie, from the values their
// installers left in the machine-wide registry. Only read, never written. Any value that is
// missing, empty, not a text or 1024 bytes or more (with its terminating zero, as stored) gives
// nil, as does a path with no folder part.
#include "app/host/RegistrySettings.h"
#include "foundation/String.h"
#include "os/Registry.h"
#include "script/ScriptArguments.h"
#include "script/ScriptRegistration.h"

#include <string>

extern "C" {
#include <lua.h>
}

namespace {

constexpr size_t kValueBufferSize = 1024;

String ReadMachineText(const char* prefix, const String& name, const char* valueName)
{
    String key(prefix);
    key.Append(name);
    os::RegistryValue value;
    const os::Registry& store = GetRegistryForEngine();
    if (Reported(store, store.ReadValue(os::RegistryHive::LocalMachine, key.View(), valueName, value)) !=
            os::OsError::Ok ||
        value.type != os::RegistryType::String || value.text.size() + 1 >= kValueBufferSize)
        return String();
    return String(value.text.c_str());
}

int PushTextOrNil(lua_State* L, const String& text)
{
    if (text.Empty())
        lua_pushnil(L);
    else
        lua_pushlstring(L, text.CStr(), text.Length());
    return 1;
}

constexpr const char* kMakerKey = "Software\\Corvane Games\\";
constexpr const char* kAppPathsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// The values a product's installer records under the maker's key: (product name) → the value's
// text as stored; nil when the product is not installed or the value is missing, empty or unusable.
template <const char* ValueName>
int luaInstallGetValue(lua_State* L)
{
    const String product = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    return PushTextOrNil(L, ReadMachineText(kMakerKey, product, ValueName));
}

constexpr char kLanguage[] = "Language";
constexpr char kManual[] = "Manual";
constexpr char kReadme[] = "Readme";
constexpr char kUninstaller[] = "Uninstaller";

// InstallGetPath(product name) → the product's install folder; nil when it is not installed.
int luaInstallGetPath(lua_State* L)
{
    const String product = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    return PushTextOrNil(L, ReadMachineText(kMakerKey, product, "Install Location").FilePath());
}

// GetInstallPath(program name) → the program's folder; nil when it is not registered.
// The folder of a program registered under App Paths, from the key's default value.
int luaGetInstallPath(lua_State* L)
{
    const String program = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    return PushTextOrNil(L, ReadMachineText(kAppPathsKey, program, "").FilePath());
}

ScriptFunctionGroup sInstallGroup;
ScriptRegistration sInstallGetPath(sInstallGroup, luaInstallGetPath, "InstallGetPath");
// InstallGetLanguage(product name) → the language the product was installed in, as its installer
// recorded it; nil when none is recorded.
ScriptRegistration sInstallGetLanguage(sInstallGroup, luaInstallGetValue<kLanguage>, "InstallGetLanguage");
// InstallGetManual(product name) → the path of the product's manual, as its installer recorded
// it; nil when none is recorded.
ScriptRegistration sInstallGetManual(sInstallGroup, luaInstallGetValue<kManual>, "InstallGetManual");
// InstallGetReadme(product name) → the path of the product's readme, as its installer recorded
// it; nil when none is recorded.
ScriptRegistration sInstallGetReadme(sInstallGroup, luaInstallGetValue<kReadme>, "InstallGetReadme");
// InstallGetUninstaller(product name) → the path of the product's uninstaller, as its installer
// recorded it; nil when none is recorded.
ScriptRegistration sInstallGetUninstaller(sInstallGroup, luaInstallGetValue<kUninstaller>, "InstallGetUninstaller");
ScriptRegistration sGetInstallPath(sInstallGroup, luaGetInstallPath, "GetInstallPath");

}  // namespace
