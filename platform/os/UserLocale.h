#pragma once
// The user's language and region as the system's locale settings give them: the language from
// the locale environment (LC_ALL, LC_MESSAGES, LANG, in that order), the geographical ids from
// the settings store, where the system keeps them under "Control Panel\International\Geo".

#include "os/Registry.h"

#include <cstdint>
#include <string>

namespace os {

// The English name of the user's language ("English", "German"), at most 63 characters; empty
// when the locale names none ("C", "POSIX", unset) or one this layer does not know.
std::string GetUserLanguageName();

// The classes of geographical ids the system knows, with its numbers.
enum class GeoClass : int32_t { Region = 14, Nation = 16 };
// Fixed defaults when the store holds no id: the world as the region, the United States as the
// nation (the system's own ids).
constexpr int32_t kDefaultGeoRegion = 39070;
constexpr int32_t kDefaultGeoNation = 244;
// The user's id of that class: the store's "Region" or "Nation" value (a text or a dword) under
// the key above, or the default when it is missing or not a positive number.
int32_t GetUserGeoId(const Registry& store, GeoClass geoClass);

}  // namespace os
