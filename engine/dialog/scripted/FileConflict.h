#pragma once
// Whether writing a file would meet one that is already there. Tools that write files keep the
// user's answer to such a conflict in the render objects' global property set: "apply conflict
// to all" (bool) and "conflict action" (int).

#include "foundation/String.h"

// True when the file system finds the name. When it does and "apply conflict to all" is not true
// (parents searched; absent counts as false), the set's own "apply conflict to all" becomes false
// and "conflict action" -1, so that the next conflict is asked about again.
bool TestFileConflict(const String& fileName);

// The same answer; kept for the dialog source tools, which ask through it.
bool CheckFileConflict(const String& fileName);
