#pragma once
// A value of a script enumeration: the name of its current value. Properties and animated
// tracks hold it like a String; the scripting runtime gives its description the text forms and
// comparisons of the enumeration a script defines, and scripts define enumeration types of their
// own ("ScriptEnum:" + name) whose values are ScriptEnum objects.

#include "foundation/String.h"

#include <cstdint>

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
    // The type "ScriptEnum:" + name; null when none is made.
    static MetaClassDescription* FindType(const String& name);
    // The bytes DefineType takes for a new type of these texts.
    static uint64_t TypeBytes(const String& name, const String* values, int count);
    // What every made type holds together, until it is released with the other descriptions:
    // scripts make them, so their memory limit counts it too.
    static uint64_t GetMadeBytes() { return sMadeBytes; }
    // A made type is about to be released: its bytes no longer count.
    static void NoteReleased(const MetaClassDescription& made);

private:
    static inline uint64_t sMadeBytes = 0;
};

// One member, "mCurValue"; made, copied and destroyed as the String it holds.
template <>
struct MetaType<ScriptEnum> {
    static const char* TypeInfoName() { return "struct ScriptEnum"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
