#pragma once
// Raw pointers to this room's types, as the elements of maps and sets hold them.

#include "meta/MetaRawPointerTypes.h"

class ScriptObject;

ZARN_META_RAW_POINTER(ScriptObject*, "class ScriptObject *")
