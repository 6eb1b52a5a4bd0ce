#pragma once
// The idle slot defaults the game's preferences hold for the background slot, and the writer of
// their default file "prefs_idle.prop" (for the tools that make game data).

#include <cstdint>

class PropertySet;
struct IdleSlotDefaults;

namespace IdlePreferences {

inline constexpr int kBackgroundSlot = 1;
inline constexpr const char* kFileName = "prefs_idle.prop";
inline constexpr const char* kBackgroundSlotKey = "Idle Defaults: Background Slot";

// For the background slot, the preferences' value of "Idle Defaults: Background Slot" (parents
// searched); null for every other kind, without preferences, or when the key is missing or holds
// something else.
const IdleSlotDefaults* GetIdleSlotDefaults(int slotKind);
// The same over a given preference set.
const IdleSlotDefaults* GetIdleSlotDefaults(int slotKind, PropertySet* prefs);

// "Properties\Preferences\prefs_idle.prop" in the game data: the one key, its transitions at
// 0.25 s of kind 4 and its base priority -998. The file is made writable for the write and
// read-only after it, whether or not the write went through.
bool WriteDefaultIdlePrefs();

} // namespace IdlePreferences
