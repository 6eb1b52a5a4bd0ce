#pragma once
// The keys under which the runtime keeps pieces of an object's state in the dialog state set.
// They are made on demand from the object's id and are neither stored nor copied by CopyFrom.

#include "foundation/Map.h"
#include "foundation/Symbol.h"

#include <cstdint>
#include <functional>

class DlgObjID;
class PropertySet;
class String;

class DlgStatePropKeyOwner {
public:
    virtual ~DlgStatePropKeyOwner() = default;

    // The key of the index, or the Symbol 0 when none was registered.
    Symbol GetStateKey(int index) const;
    // The first name registered for an index wins: its key is the Symbol checksum of the name
    // continued from the id's value.
    void RegisterStateKey(const DlgObjID& id, int index, const String& name);
    // Removes the registered keys from the dialog state set, and the id from its execution
    // counts (the count map is made when the set has none).
    void ClearStateIn(PropertySet& state, const DlgObjID& id);
    // Removes every registered key from the set.
    void RemoveStateKeys(PropertySet& state);

    Map<int, Symbol, std::less<int>> mStateKeys;
};
