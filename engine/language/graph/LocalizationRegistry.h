#pragma once
// The names of one language database's localizations: each name holds one index of 0 to 23, the
// bit 8 + index of a LocalizeInfo. The two maps are kept inverse to each other; a stored registry
// is read as it stands, so a damaged one may break that, and the users of an index check it.

#include "foundation/Map.h"
#include "foundation/String.h"

class LocalizationRegistry {
public:
    static constexpr int kMaxLocalizations = 24;

    int GetFlagIndex(const String& name) const;  // -1 when not registered
    String GetFlagName(int index) const;         // empty when not registered
    bool HasFlag(const String& name) const { return GetFlagIndex(name) >= 0; }
    // Registers a name under the lowest free index; -1 (nothing changed) when all 24 are taken.
    // The caller makes sure the name is not registered yet.
    int AddFlag(const String& name);
    // Registers every name of the other registry that this one lacks; added tells whether any
    // was. False when some name found no free index.
    bool MergeFrom(const LocalizationRegistry& other, bool& added);
    void Clear();

    // The same table under the names its other callers use.
    String GetLocalizationName(int index) const { return GetFlagName(index); }
    int GetLocalizationIndex(const String& name) const { return GetFlagIndex(name); }
    // The name's index, registering it first when it has none; -1 when all 24 are taken.
    int RegisterLocalization(const String& name);

    Map<String, int> mFlagIndexMap;
    Map<int, String> mFlagIndexMapReverse;
};
