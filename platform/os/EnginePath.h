#pragma once
// Names as the engine writes them: backslashes (slashes accepted too), case-insensitive,
// "c:"-style drive letters, folders ending in a separator. These helpers only rewrite text;
// PathIndex finds what a name means on the host.

#include "os/OsError.h"

#include <string>
#include <string_view>

namespace os {

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// ASCII only: bytes with the top bit set are left alone, as the engine's own lower-casing does.
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
std::string LowerAscii(std::string_view text);
// Every letter, UTF-8 folded (see CaseFold.h).
bool EqualsNoCase(std::string_view a, std::string_view b);

// Backslashes become slashes (host form) or the other way round (engine form).
std::string ToHostSeparators(std::string_view enginePath);
std::string ToEngineSeparators(std::string_view hostPath);

// "c:" and the like at the start of a name.
bool HasDriveLetter(std::string_view name);

// Whether a name given against a folder (from game data or a script) may be used there: it must
// not be empty, absolute, carry a drive letter or a control byte, or step out with "..".
OsError CheckContainedName(std::string_view name);

// The part after the last separator, and everything up to and including it.
std::string_view FileNamePart(std::string_view path);
std::string_view FolderPart(std::string_view path);

}  // namespace os
