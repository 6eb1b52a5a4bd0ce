#pragma once
// Small text values a game keeps for the player across runs, in the per-user registry under
// "Software\Corvane Games\<key>\".

#include "foundation/String.h"

#include <cstdint>

class PlatformGlobalData {
public:
    // What the write buffer holds with its terminating zero: longer texts are refused whole,
    // never cut.
    static constexpr uint32_t kMaxWriteLength = 259;
    // Values this long or longer (with their terminating zero) are not read.
    static constexpr uint32_t kReadBufferSize = 1024;

    // True when the value was stored.
    static bool Write(const String& key, const String& valueName, const String& value);
    // False, out unchanged, when there is no such text value or it is too long.
    static bool Read(const String& key, const String& valueName, String& out);
};
