#include "app/host/PlatformGlobalData.h"

#include "app/host/RegistrySettings.h"
#include "os/Registry.h"
#include "foundation/ConsoleLine.h"


namespace {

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
    if (value.Length() > kMaxWriteLength)
        return false;
    os::Registry& store = GetRegistryForEngine();
    const bool written = store.WriteString(os::RegistryHive::CurrentUser, KeyText(key).View(), valueName.View(),
                                           value.View()) == os::OsError::Ok;
    // A lock held by another program, or a damaged file set aside or in the way, is said each time.
    if (!store.GetWriteReport().empty()) {
        ConsoleLine line(0, "ScriptError");
        line << "PlatformGlobalData_Set: " << store.GetWriteReport().c_str();
        if (written)
            line << ".";
        else
            line << "; \"" << valueName << "\" of " << key << " is not written.";
    }
    return written;
}

bool PlatformGlobalData::Read(const String& key, const String& valueName, String& out)
{
    os::RegistryValue value;
    if (GetRegistryForEngine().ReadValue(os::RegistryHive::CurrentUser, KeyText(key).View(), valueName.View(),
                                         value) != os::OsError::Ok ||
        value.type != os::RegistryType::String || value.text.size() + 1 >= kReadBufferSize)
        return false;
    out = String(value.text.c_str());
    return true;
}
