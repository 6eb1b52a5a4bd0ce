#pragma once
// The texts a Lua 5.1 script holds in its quoted strings, with their escapes undone: a script may
// write "café" as "caf\195\169", and the font must hold the é it draws all the same.

#include <string>
#include <string_view>
#include <vector>

struct LuaString {
    int mLine = 1;       // where the string begins
    std::string mBytes;  // as the script sees it
};

// The quoted strings of source that hold an escape (the others are read as the source's own text),
// comments and long brackets skipped. A string left open ends at its line.
std::vector<LuaString> EscapedLuaStrings(std::string_view source);
