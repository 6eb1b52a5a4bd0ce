#pragma once
// Writes "anm" files of any layout version (0 to 4) with any values: the header members, then the
// values section with its type table or type groups, each value's payload through the value's
// own writer, the value flags and the names, plain or coded with an archive's name table. The
// writer stores what it is told, also what a reader must refuse (a wrong count, an unknown type),
// so that damaged files can be made on purpose.

#include "foundation/Symbol.h"

#include <cstdint>
#include <vector>

class AnimationValueInterfaceBase;
class MetaClassDescription;
class MetaStream;
class String;
class SymbolHuffmanTable;

// The values of one stored type, in order. The values stay the caller's.
struct AnimationFileGroup {
    MetaClassDescription* mpType = nullptr;
    // Stored in place of the type's name when not empty.
    Symbol mTypeIdentifier;
    uint16_t mValueTypeWord = 0;
    std::vector<AnimationValueInterfaceBase*> mValues;
};

struct AnimationFile {
    int32_t mVersion = 4;
    int32_t mFlags = 0;
    Symbol mName;
    float mLength = 0.0f;
    std::vector<AnimationFileGroup> mGroups;
    // Layout 4: the byte size of the key data the values take when read (each piece rounded up to
    // a multiple of 4).
    uint32_t mKeyBufferSize = 0;
    // Layouts 2 and above: names coded with this table when set (every name must be one of its
    // keys), else stored as Symbols.
    const SymbolHuffmanTable* mpNameTable = nullptr;
    // Added to the stored value count.
    int32_t mValueCountDelta = 0;
};

// Writes the body to a stream open for writing; false when a value or a name cannot be written.
bool WriteAnimationBody(MetaStream& stream, const AnimationFile& file);
// Writes the whole file under the engine name; nothing is left behind when it fails.
bool WriteAnimationFile(const String& name, const AnimationFile& file);
