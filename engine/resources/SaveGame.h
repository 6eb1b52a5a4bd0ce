#pragma once
// Save games, as far as the run-time property sets go: the sets that the game keeps in the object
// cache, non-purgable, so that they outlive their users and go into save games.

#include "foundation/String.h"
#include "resources/HandleBase.h"
#include "resources/PropertySet.h"

class SaveGame {
public:
    // The run-time property set of that name, created empty (flagged as a run-time set) when the
    // cache has none; marked non-purgable. Empty only without an object cache, for an empty name,
    // or when the name holds something that is not a property set.
    static Handle<PropertySet> GetRuntimeProperties(const String& name);
};
