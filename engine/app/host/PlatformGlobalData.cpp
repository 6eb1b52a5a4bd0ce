/*
 * Stores and fetches short texts in the engine's per-user registry store, with Write and Read
 * building the key path through the same helper so that a value written under one key is found
 * again under it.
 */
#include "app/host/PlatformGlobalData.h"

#include "app/host/RegistrySettings.h"
#include "os/Registry.h"
#include "foundation/ConsoleLine.h"


namespace {

// The key "Scores" becomes "Software\Corvane Games\Scores\"; changing this form would leave values
// already stored out of Read's reach.
String KeyText(const String& key)
{
    String text("Software\\Corvane Games\\");
    text.Append(key);
    text.Append("\\");
    return text;
}

}  // namespace

bool PlatformGlobalData::Write(const String& key, const String& valueName, const String& value)
{
    // 259 bytes pass and 260 are refused before the store is touched, so an earlier value stays as
    // it was.
    if (value.Length() > kMaxWriteLength) {
        ConsoleLine(0, "ScriptError") << "PlatformGlobalData_Set: the value for \"" << valueName << "\" of " << key
                                      << " holds " << value.Length() << " bytes, more than the " << kMaxWriteLength
                                      << " a global value may hold; it is not written.";
        return false;
    }
    os::Registry& store = GetRegistryForEngine();
    // A lock held by another program, or a damaged file set aside or in the way, is said each time.
    return Reported(store, store.WriteString(os::RegistryHive::CurrentUser, KeyText(key).View(), valueName.View(),
                                             value.View())) == os::OsError::Ok;
}

bool PlatformGlobalData::Read(const String& key, const String& valueName, String& out)
{
    os::RegistryValue value;
    // The size test lets through at most 1022 bytes, since 1022 + 1 is below 1024.
    const os::Registry& store = GetRegistryForEngine();
    if (Reported(store, store.ReadValue(os::RegistryHive::CurrentUser, KeyText(key).View(), valueName.View(), value)) !=
            os::OsError::Ok ||
        value.type != os::RegistryType::String || value.text.size() + 1 >= kReadBufferSize)
        return false;
    // Copying through c_str() ends the text at its first zero byte, though the size test counted
    // the bytes after it too.
    out = String(value.text.c_str());
    return true;
}
