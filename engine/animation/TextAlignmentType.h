#pragma once
// How a text render object aligns its lines: horizontal bits 1 (left), 2 (centred), 4 (right) and
// vertical bits 8 (top), 16 (middle), 32 (bottom). Tools and property files set it by name.

#include <cstdint>

class MetaClassDescription;
class String;
template <class T>
struct MetaType;

struct TextAlignmentType {
    int32_t mAlignmentType = 0;
};

// Sets value from one of the names "None", "Left Justified", "Centered", "Right Justified", "Top",
// "Middle", "Bottom" (compared exactly). Any other name leaves value as it is, writes
// "Attempt to set unknown text alignment type" with the quoted name, and answers false.
bool ParseTextAlignmentName(const String& name, int32_t& value);

// One member, "mAlignmentType"; operations 4 and 34 answer success, 10 parses a name.
template <>
struct MetaType<TextAlignmentType> {
    static const char* TypeInfoName() { return "class TextAlignmentType"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
