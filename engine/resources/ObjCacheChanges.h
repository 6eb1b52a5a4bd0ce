#pragma once
// How many times the object cache's map from names to entries has changed: an entry put in,
// taken out or renamed, a cache made or shut down. While the count stays the same, a name finds
// the same entry it found before (or again none), so code that looks the same names up often
// can keep the entries it found and check the count instead. Loading or unloading an entry's
// object does not count: keep the entry, not the object. Main thread only.

#include <cstdint>

uint64_t ObjCacheChangeCount();
