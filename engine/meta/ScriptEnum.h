#pragma once
// A value of a script enumeration: the name of its current value. Properties and animated
// tracks hold it like a String; the scripting runtime gives its description the text forms and
// comparisons of the enumeration a script defines.

#include "foundation/String.h"

class MetaClassDescription;
template <class T>
struct MetaType;

struct ScriptEnum {
    String mCurValue;

    friend bool operator==(const ScriptEnum& a, const ScriptEnum& b) { return a.mCurValue == b.mCurValue; }
};

// One member, "mCurValue"; made, copied and destroyed as the String it holds.
template <>
struct MetaType<ScriptEnum> {
    static const char* TypeInfoName() { return "struct ScriptEnum"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
