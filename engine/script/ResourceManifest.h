#pragma once
// The resource manifest: the names of every cached resource, stored so that a later run can load
// them all again (with what each depends on) before it needs them. A manifest is a stream whose
// one object is a sorted set of lower-case names. Manifests live in the game-data folder; main
// thread only.

#include "foundation/Set.h"
#include "foundation/String.h"

class HandleBase;

namespace ResourceManifest {

// Whether a script may give the file name: it must stay inside the folder it is looked up in (no
// absolute name, drive letter or ".."). A refused name is reported under "ScriptError", after
// what asked for it.
bool CheckFileName(const String& name, const char* what);

// Writes the names the cache holds; false when the file could not be written.
bool Save(const String& fileName);
// Reads the names; false, with the names left empty, when the file does not open or its content
// is unusable (a count or a name that runs past its end), which the stream reports.
bool Read(const String& fileName, Set<String>& names);
// Loads every name with its dependants; a name that would leave the data folders is reported
// and skipped, and a resource that does not load is reported by the cache.
void LoadAll(const Set<String>& names);
// Read, then LoadAll when the read succeeded.
bool Load(const String& fileName);

// Loads what the handle's resource depends on; a failure is reported with the resource's name.
void LoadDependants(const HandleBase& handle);

} // namespace ResourceManifest
