#pragma once
// An entry's name as UTF-8. The UTF-8 flag (bit 11) names UTF-8; a Unicode path field (0x7075,
// Info-ZIP's) whose checksum matches the stored name gives it in UTF-8; otherwise the format's
// default is code page 437, as Windows' own zip and older tools write. Unix tools (Info-ZIP's zip,
// macOS's Archive Utility) store UTF-8 without the flag: a name without it that is well-formed
// UTF-8 beyond ASCII is taken as UTF-8, since code page 437 text almost never is.

#include <cstdint>
#include <string>
#include <string_view>

std::string ZipEntryNameAsUtf8(std::string_view stored, uint16_t flags, std::string_view extra);
// Code page 437 text as UTF-8.
std::string Cp437ToUtf8(std::string_view text);
