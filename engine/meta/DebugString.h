#pragma once
// A String kept only for people reading the object in a tool: its text is never stored. Streams
// written by the engine hold an empty string in its place; older files may hold the text, which
// readers drop.

#include "foundation/String.h"

class DebugString : public String {
public:
    using String::String;
    using String::operator=;
    DebugString() = default;
    DebugString(const String& text) : String(text) {}
};
