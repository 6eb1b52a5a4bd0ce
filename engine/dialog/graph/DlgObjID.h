#pragma once
// The 64-bit identity of every object of a dialog graph, held as a Symbol. The null id is the
// Symbol of a fixed text, not 0, so a zero-filled id is a real (if unlikely) value.

#include "foundation/Symbol.h"
#include "meta/MetaType.h"

#include <cstdint>

class DlgObjID {
public:
    DlgObjID();
    explicit DlgObjID(Symbol id) : mID(id) {}

    static const DlgObjID& GetNull();
    bool IsNull() const { return mID == GetNull().mID; }
    uint32_t High() const { return uint32_t(mID.mCrc64 >> 32); }
    uint32_t Low() const { return uint32_t(mID.mCrc64); }

    // Gives the slot a value hashed from a new unique text: never the null id, never an id that
    // an object of a loaded graph holds (drawn again on a clash).
    static void Generate(DlgObjID& slot);

    friend bool operator==(const DlgObjID& a, const DlgObjID& b) { return a.mID == b.mID; }

    Symbol mID;
};

// The order of every map and set keyed by ids: the unsigned high half, then the low half.
// (one unsigned 64-bit comparison is exactly that order).
struct DlgObjIDLess {
    bool operator()(const DlgObjID& a, const DlgObjID& b) const { return a.mID.mCrc64 < b.mID.mCrc64; }
};

template <>
struct MetaType<DlgObjID> {
    static const char* TypeInfoName() { return "class DlgObjID"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgObjIDLess> {
    static const char* TypeInfoName() { return "struct DlgObjIDLess"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
};
