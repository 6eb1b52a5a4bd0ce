#pragma once
// The serialized layout of a type: its symbol and the 32-bit CRC of its layout, with the type's
// size and whether it is written in a section. A stream's version table lists one per type.

#include "foundation/String.h"
#include "foundation/Symbol.h"

#include <cstdint>

class SerializedVersionInfo {
public:
    String mFileName;       // the record file it was read from; empty for a compiled record
    Symbol mTypeSymbol;     // the type's name hash
    uint32_t mVersionCrc = 0;
    int32_t mSize = 0;
    bool mbBlocked = false;
};
