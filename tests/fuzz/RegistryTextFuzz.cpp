// The settings file that stands in for the registry, hand-edited or damaged: any text parses, and
// what it renders parses again to the same text, every value read back as it was.
#include "os/RegistryText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    os::RegistryText first;
    first.Parse(text);
    const std::string rendered = first.Render();
    os::RegistryText second;
    second.Parse(rendered);
    if (second.Render() != rendered)
        std::abort();

    // A value written and read back keeps its type and bytes, whatever the file held before.
    os::RegistryValue binary;
    binary.type = os::RegistryType::Binary;
    binary.text = text.substr(0, 16);
    second.SetValue(os::RegistryHive::CurrentUser, "Software\\Corvane Games\\Fuzz", "Bytes", binary);
    os::RegistryText third;
    third.Parse(second.Render());
    const os::RegistryValue* back = third.FindValue(os::RegistryHive::CurrentUser, "Software\\Corvane Games\\Fuzz", "Bytes");
    if (back == nullptr || back->type != os::RegistryType::Binary || back->text != binary.text)
        std::abort();
    return 0;
}
