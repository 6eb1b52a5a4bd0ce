#pragma once
// Plugs the object cache into the script links: names become cache entries and entries give
// their objects. Engine start-up (and tests that use the real cache) call it once.

#include "foundation/String.h"

class MetaClassDescription;

namespace ScriptCacheLinks {

void Install();
// The description script objects of cache entries carry; identity only, it is not registered.
MetaClassDescription* GetEntryDescription();

} // namespace ScriptCacheLinks
