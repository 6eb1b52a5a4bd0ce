#pragma once
// A value of a script enumeration: the name of its current value. Properties and animated
// tracks hold it like a String; the scripting runtime gives its description the text forms and
// comparisons of the enumeration a script defines, and scripts define enumeration types of their
// own ("ScriptEnum:" + name) whose values are ScriptEnum objects.

#include "foundation/String.h"

class MetaClassDescription;
struct MetaOperationDescription;
template <class T>
struct MetaType;

struct ScriptEnum {
    String mCurValue;

    friend bool operator==(const ScriptEnum& a, const ScriptEnum& b) { return a.mCurValue == b.mCurValue; }

    // Marks ScriptEnum's own description as a script enumeration (type flag 0x200) and installs
    // the enumeration's equivalence, text forms and animation mixer on it and, through the four
    // nodes it owns, on a description made from it (none: ScriptEnum's own only).
    static void InstallOperations(MetaClassDescription* made, MetaOperationDescription* nodes);
    // The enumeration type "ScriptEnum:" + name, made on the engine heap with its values in the
    // order given and registered with every other description (which frees it at shutdown). A
    // type of that name that exists already is returned as it is: its values are never replaced.
    // Null when the heap cannot hold it.
    static MetaClassDescription* DefineType(const String& name, const String* values, int count);
};

// One member, "mCurValue"; made, copied and destroyed as the String it holds.
template <>
struct MetaType<ScriptEnum> {
    static const char* TypeInfoName() { return "struct ScriptEnum"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
