#pragma once
// Folder-search patterns as the engine writes them: '*' any run of characters, '?' one character,
// letters compared without regard to case. "*.*" matches every name, dotted or not, and a pattern
// ending in "." also matches names without an extension ("*." lists the names that have none).

#include <string_view>

namespace os {

bool MatchWildcard(std::string_view pattern, std::string_view name);

}  // namespace os
