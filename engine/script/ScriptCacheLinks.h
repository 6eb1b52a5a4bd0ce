#pragma once
// How the script layer reaches the object cache: names become cache entries, and script objects
// of cache entries carry one description.

#include "foundation/String.h"

class HandleObjectInfo;
class MetaClassDescription;

namespace ScriptCacheLinks {

// The cache entry of a name, created unloaded when missing (a null type lets the name's extension
// decide, and a name no type claims gives the placeholder); null without a cache.
HandleObjectInfo* FindOrAddCachedObject(const String& name, MetaClassDescription* type);
// The description script objects of cache entries carry; identity only, it is not registered.
MetaClassDescription* GetEntryDescription();

} // namespace ScriptCacheLinks
