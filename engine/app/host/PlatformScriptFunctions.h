#pragma once
// What the platform and online-service script functions share with their tests.

#include <cstdint>
#include <string_view>

// A statistics identifier written in C notation: decimal, 0x hexadecimal or 0 octal; text that
// is no number reads 0.
uint64_t ParseStatIdentifier(std::string_view text);
