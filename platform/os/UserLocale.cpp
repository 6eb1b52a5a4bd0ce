/*
 * Turns the locale environment into an English language name, and the settings store into a
 * numeric geographical id. The two lookups share no state and can be called in either order.
 * Neither reports an error: an unknown language gives an empty string, and an unusable id gives
 * the default of the requested class.
 */
#include "os/UserLocale.h"

#include "os/EnginePath.h"

#include <cstdlib>

namespace os {

namespace {

struct LanguageName {
    const char* code;  // ISO 639-1
    const char* name;
};

constexpr LanguageName kLanguages[] = {
    {"ar", "Arabic"},    {"bg", "Bulgarian"}, {"ca", "Catalan"},   {"cs", "Czech"},     {"da", "Danish"},
    {"de", "German"},    {"el", "Greek"},     {"en", "English"},   {"es", "Spanish"},   {"et", "Estonian"},
    {"fi", "Finnish"},   {"fr", "French"},    {"he", "Hebrew"},    {"hr", "Croatian"},  {"hu", "Hungarian"},
    {"is", "Icelandic"}, {"it", "Italian"},   {"ja", "Japanese"},  {"ko", "Korean"},    {"lt", "Lithuanian"},
    {"lv", "Latvian"},   {"nb", "Norwegian"}, {"nl", "Dutch"},     {"nn", "Norwegian"}, {"no", "Norwegian"},
    {"pl", "Polish"},    {"pt", "Portuguese"}, {"ro", "Romanian"}, {"ru", "Russian"},   {"sk", "Slovak"},
    {"sl", "Slovenian"}, {"sr", "Serbian"},   {"sv", "Swedish"},   {"th", "Thai"},      {"tr", "Turkish"},
    {"uk", "Ukrainian"}, {"zh", "Chinese"},
};

const char* const kGeoKey = "Control Panel\\International\\Geo";

}  // namespace

std::string GetUserLanguageName()
{
    std::string locale;
    // The first variable that is set and not empty decides alone: with LC_ALL=C and LANG=de_DE the
    // result is empty, not German.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    // "de_DE.UTF-8@euro": the language is the part before the territory, codeset and modifier.
    const size_t end = locale.find_first_of("_.@");
    // With no separator, end is npos and substr keeps the whole string. The table lookup is exact,
    // hence the lower case.
    const std::string code = LowerAscii(locale.substr(0, end));
    for (const LanguageName& language : kLanguages) {
        if (code == language.code)
            return language.name;
    }
    return std::string();
}

int32_t GetUserGeoId(const Registry& store, GeoClass geoClass)
{
    const bool nation = geoClass == GeoClass::Nation;
    const int32_t fallback = nation ? kDefaultGeoNation : kDefaultGeoRegion;
    RegistryValue value;
    if (store.ReadValue(RegistryHive::CurrentUser, kGeoKey, nation ? "Nation" : "Region", value) != OsError::Ok)
        return fallback;
    // A dword above 0x7fffffff would not fit the signed result, so it counts as unusable, like
    // zero.
    if (value.type == RegistryType::Dword)
        return value.number > 0 && value.number <= 0x7fffffff ? int32_t(value.number) : fallback;
    // Nine digits make at most 999999999, which fits int32_t, so the loop below cannot overflow.
    if (value.type != RegistryType::String || value.text.empty() || value.text.size() > 9)
        return fallback;
    int32_t id = 0;
    for (char c : value.text) {
        if (c < '0' || c > '9')
            return fallback;
        id = id * 10 + (c - '0');
    }
    return id > 0 ? id : fallback;
}

}  // namespace os
