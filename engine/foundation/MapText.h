#pragma once
// Reads of a map of texts as numbers and texts (the parameters of acting commands): false, out
// unchanged, when the key is absent; a value with no leading number reads as 0 (as atof and atoi
// give), whatever the C locale.

#include "foundation/Map.h"
#include "foundation/String.h"

#include <cstdint>

namespace MapText {

float ToFloat(const String& text);
int32_t ToInt(const String& text);

bool GetFloat(const Map<String, String>& map, const String& key, float& out);
bool GetInt(const Map<String, String>& map, const String& key, int32_t& out);
bool GetString(const Map<String, String>& map, const String& key, String& out);

} // namespace MapText
