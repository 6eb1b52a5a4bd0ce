#pragma once
// The serialized layout of a type: its symbol and the 32-bit CRC of its layout (the names and
// order of its serialized members and, recursively, their types' CRCs), with one entry per
// serialized member. A stream's version table names each type of its body with that CRC; when a
// reader's compiled CRC differs, the writer's layout is read from "<type>(<crc in base 36>).vers"
// and the stored members are mapped onto the current ones by name.

#include "foundation/DCArray.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

#include <cstddef>
#include <cstdint>

class MetaClassDescription;
class MetaStream;
struct MetaMemberDescription;

class SerializedVersionInfo {
public:
    struct MemberDescription {
        String mName;
        Symbol mTypeSymbol;   // 0 when an old record names a type that is not registered
        bool mbBlocked = false;
        int32_t mSize = 0;
        uint32_t mVersionCrc = 0;
    };

    // Format of the record files the engine writes; format 0 is still read.
    static constexpr int32_t kFileFormat = 1;

    String mFileName;       // the record file it was read from; empty for a compiled record
    Symbol mTypeSymbol;     // the type's name hash
    uint32_t mVersionCrc = 0;
    int32_t mSize = 0;
    bool mbBlocked = false;
    DCArray<MemberDescription> mMembers;

    // Compiled records live on the engine heap (descriptions free them at release).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* memory) noexcept;

    // The description's own record, built on first use through its operation 21 (or the
    // default) and kept in the description. Null only when memory runs out.
    static SerializedVersionInfo* GetCompiled(MetaClassDescription* description);

    // "%s(%s).vers" from the cleaned name (or the undecorated one) and the CRC in base 36, with
    // "class " removed and the characters :"<>*? and blank made '_'. Empty when the type is not
    // registered.
    static String MakeFileName(Symbol typeSymbol, uint32_t versionCrc, bool useTypeInfoName);

    // The writer's record for (type, CRC): from the cache, else read from its file once. A record
    // whose file is missing or damaged is reported on the console once: that lookup and every
    // later one for the pair give null until the cache is cleared.
    static SerializedVersionInfo* RetrieveVersionInfo(Symbol typeSymbol, uint32_t versionCrc);

    // Writes this record to the tool folder's "Meta\" unless a file of its name exists anywhere.
    void Save();

    // The record's body in a stream, after the stream's own header: format 1 is written; formats
    // 0 and 1 are read. Reading fails (false, nothing half-filled is kept by callers) on damage.
    bool WriteTo(MetaStream& stream) const;
    bool ReadFrom(MetaStream& stream);

    // Drops every loaded record and every remembered failure (tests and shutdown).
    static void ClearCache();
};

namespace Meta {

// Default of operation 21: fills the record from the description's members.
int MetaOperation_SerializedVersionInfoDefault(void* object, MetaClassDescription* description,
                                               MetaMemberDescription* member, void* userData);

// The unsigned number in base 36, digits 0-9 then a-z, no leading zeros.
String ToBase36(uint32_t value);

} // namespace Meta
