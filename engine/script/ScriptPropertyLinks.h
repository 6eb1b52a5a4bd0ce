#pragma once
// How script tables of property-set resources read and write the sets' keys as fields. A set
// comes as the object of its cache entry.

#include "foundation/Symbol.h"

class HandleObjectInfo;
class MetaClassDescription;

namespace ScriptPropertyLinks {

// Whether the set or a parent holds the key; type gets the key's value type (null for a key
// without one) and value its storage (in whichever set holds it).
bool GetKeyInfo(void* set, Symbol key, MetaClassDescription** type, void** value);
// Marks the key of the set as held by reference (keys equal to the parents' are kept).
void MarkKeyHeld(void* set, Symbol key);
// Marks the set as changed by scripts (unless it is a kind that never is).
void MarkChangedByScript(void* set);
// Stores a value of the given type into the key, overwriting; the set decides whether the key
// accepts that type.
void SetKeyValue(void* set, Symbol key, const void* value, MetaClassDescription* type);
// Gives the set its own copy of an inherited key, parses the text into it in place with the key
// type's from-string operation and queues the key's change.
void SetKeyFromText(void* set, Symbol key, const char* text);
// Stores a handle on the entry (null: an empty handle) into a key of a handle type.
void SetKeyHandle(void* set, Symbol key, MetaClassDescription* handleType, HandleObjectInfo* entry);

} // namespace ScriptPropertyLinks
