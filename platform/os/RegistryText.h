#pragma once
// The text form of the settings file that stands in for the system registry:
//
//   # comment
//   [HKEY_CURRENT_USER\Software\Corvane Games\Section]
//   "Name" = "text with \"escapes\"\n"
//   "Count" = dword:42
//   "Scale" = hex:00,00,80,3f
//   "Path" = hex(2):25,00,00,00
//
// Keys and value names compare without regard to case and keep the case they were written with.
// Lines that cannot be read are kept as they are, so rewriting a damaged file loses nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

enum class RegistryHive : uint8_t { CurrentUser, LocalMachine };
// Binary values hold any number of bytes; values of the system's other types ("hex(N):") are
// kept with their type number so that a reader can tell them apart and a rewrite loses nothing.
enum class RegistryType : uint8_t { String, Dword, Binary, Other };

struct RegistryValue {
    RegistryType type = RegistryType::String;
    std::string text;     // the text, or the bytes of Binary and Other
    uint32_t number = 0;  // the dword, or the type number of Other
};

class RegistryText {
public:
    // Never fails: what cannot be read is kept as raw lines.
    void Parse(std::string_view text);
    std::string Render() const;

    bool HasKey(RegistryHive hive, std::string_view subKey) const;
    const RegistryValue* FindValue(RegistryHive hive, std::string_view subKey, std::string_view name) const;
    // Creates the key when needed; replaces the first value of that name.
    void SetValue(RegistryHive hive, std::string_view subKey, std::string_view name, const RegistryValue& value);

    // "Software\\Corvane Games\\X\\" and "software\corvane games\x" name the same key.
    static std::string NormalizeKey(std::string_view subKey);

private:
    struct Line {
        std::string raw;
        bool isValue = false;
        std::string name;
        RegistryValue value;
    };
    struct Section {
        std::string header;  // as written
        RegistryHive hive;
        std::string key;     // normalized
        std::vector<Line> lines;
    };
    const Section* FindSection(RegistryHive hive, std::string_view normalizedKey) const;

    std::vector<std::string> mPreamble;
    std::vector<Section> mSections;
};

}  // namespace os
