/*
 * Maps localization names to small indices and back through two maps that change together. AddFlag
 * hands out the lowest free index, and MergeFrom and RegisterLocalization look for the name first
 * because AddFlag does not. Lookups report a miss as -1 or as an empty string.
 */
#include "language/graph/LocalizationRegistry.h"

int LocalizationRegistry::GetFlagIndex(const String& name) const
{
    const auto it = mFlagIndexMap.find(name);
    return it != mFlagIndexMap.end() ? it->second : -1;
}

String LocalizationRegistry::GetFlagName(int index) const
{
    const auto it = mFlagIndexMapReverse.find(index);
    return it != mFlagIndexMapReverse.end() ? it->second : String();
}

int LocalizationRegistry::AddFlag(const String& name)
{
    bool used[kMaxLocalizations] = {};
    for (const auto& [flagName, index] : mFlagIndexMap) {
        // An index outside the array, as a damaged stored registry may hold, is skipped rather
        // than written past the end.
        if (index >= 0 && index < kMaxLocalizations)
            used[index] = true;
    }
    for (int candidate = 0; candidate < kMaxLocalizations; ++candidate) {
        if (!used[candidate]) {
            mFlagIndexMap[name] = candidate;
            mFlagIndexMapReverse[candidate] = name;
            return candidate;
        }
    }
    return -1;
}

bool LocalizationRegistry::MergeFrom(const LocalizationRegistry& other, bool& added)
{
    added = false;
    bool all = true;
    for (const auto& [name, index] : other.mFlagIndexMap) {
        if (HasFlag(name))
            continue;
        // A merged name gets the lowest index free here, not the one it has in the other registry.
        if (AddFlag(name) < 0)
            all = false;
        else
            added = true;
    }
    return all;
}

void LocalizationRegistry::Clear()
{
    mFlagIndexMap.clear();
    mFlagIndexMapReverse.clear();
}

int LocalizationRegistry::RegisterLocalization(const String& name)
{
    // A name takes one index only; a second registration would leave a stale name behind.
    const int index = GetFlagIndex(name);
    return index >= 0 ? index : AddFlag(name);
}
