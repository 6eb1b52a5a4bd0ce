#pragma once
// Raw pointers to this room's types, as the elements of maps and sets hold them.

#include "meta/MetaRawPointerTypes.h"

class Agent;

ZARN_META_RAW_POINTER(Agent*, "class Agent *")
