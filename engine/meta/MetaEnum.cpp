/*
 * Gives enumerations stored in one 32-bit integer their names and their conversions to and from
 * text. Setting up a description links caller-supplied records into a list on the value member;
 * the text operations later fetch the description's first member and walk that list in either
 * direction. The records and name strings are pointed at, not copied, so they must live as long as
 * the description. A failed lookup prints a console line and leaves the destination as it was.
 */
#include "meta/MetaEnum.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"

#include <cstring>

namespace {

// The wrapper's short name for messages: what follows the last "::" of its name.
String ShortName(MetaClassDescription* description)
{
    // "struct NavCam::EnumMode" gives "EnumMode"; a name without "::" comes back whole, "struct "
    // included, and a null description gives an empty string. Reading p[1] stays in bounds because
    // p[0] is not the terminator.
    const String name = description ? description->GetTypeName() : String();
    const char* text = name.CStr();
    const char* start = text;
    for (const char* p = text; *p; ++p) {
        if (p[0] == ':' && p[1] == ':')
            start = p + 2;
    }
    return String(start);
}

// The names are looked for on the head of the member list only, so a description using the text
// operations must have its value member first.
MetaMemberDescription* ValueMember(MetaClassDescription* description)
{
    return description ? description->mpFirstMember : nullptr;
}

void* NewWrapper()
{
    // Zero rather than whatever the block held, so a fresh value reads the same on every run.
    void* memory = GetHeap().Alloc(uint32_t(sizeof(int32_t)));
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(int32_t));
    return memory;
}
void DeleteWrapper(void* object)
{
    GetHeap().Free(object);
}
void LeaveAsIs(void*) {}
void CopyWrapper(void* memory, const void* source)
{
    std::memcpy(memory, source, sizeof(int32_t));
}

constexpr MetaClassOperations kWrapperOperations{&NewWrapper, &DeleteWrapper, &LeaveAsIs,
                                                 &CopyWrapper, &LeaveAsIs,    nullptr};

MetaClassDescription* IntDescription()
{
    return GetMetaClassDescription<int>();
}
MetaClassDescription* EnumBaseDescription()
{
    return GetMetaClassDescription<EnumBase>();
}

} // namespace

namespace Meta {

void LinkEnumValues(MetaMemberDescription& member, MetaEnumDescription* records, const MetaEnumValue* values,
                    int count)
{
    member.mFlags |= MemberFlag_EnumInt;
    // Starting from an empty list makes a repeated call with the same records harmless: otherwise
    // records[0] would link to the old head and the list would become a ring that a failed search
    // never leaves.
    member.mpEnumDescriptions = nullptr;
    for (int i = 0; i < count; ++i) {
        records[i] = MetaEnumDescription();
        records[i].mpEnumName = values[i].mpName;
        records[i].mEnumIntValue = values[i].mValue;
        records[i].mpNext = member.mpEnumDescriptions;
        member.mpEnumDescriptions = &records[i];
    }
}

// Lengths are compared first, so memcmp stays within both strings and text needs no terminator. A
// record with a null name matches empty text. When nothing matches, value is not touched.
bool FindEnumValue(const MetaMemberDescription& member, const char* text, uint32_t length, int32_t& value)
{
    for (const MetaEnumDescription* e = member.mpEnumDescriptions; e; e = e->mpNext) {
        const char* name = e->mpEnumName ? e->mpEnumName : "";
        if (std::strlen(name) == length && std::memcmp(name, text, length) == 0) {
            value = e->mEnumIntValue;
            return true;
        }
    }
    return false;
}

// With eA = 1 listed before eB = 1, the walk meets eB first and returns it. A record without a
// name gives "", which callers can tell from null, the answer for an unknown value.
const char* FindEnumName(const MetaMemberDescription& member, int32_t value)
{
    for (const MetaEnumDescription* e = member.mpEnumDescriptions; e; e = e->mpNext) {
        if (e->mEnumIntValue == value)
            return e->mpEnumName ? e->mpEnumName : "";
    }
    return nullptr;
}

void InitEnumWrapperDescription(MetaClassDescription& d, MetaMemberDescription* members, MetaEnumDescription* records,
                                const MetaEnumValue* values, int count, MetaOperationDescription* nodes)
{
    d.mFlags |= 0x8 | 0x8000;
    d.mClassSize = int32_t(sizeof(int32_t));
    InitMember(members[0], "mVal", 0, MemberFlag_EnumInt, &IntDescription);
    LinkEnumValues(members[0], records, values, count);
    InitMember(members[1], "Baseclass_EnumBase", 0, MemberFlag_BaseClass, &EnumBaseDescription);
    // mVal goes in ahead of the base because ValueMember takes the first member for the one with
    // the names.
    d.AddMember(&members[0]);
    d.AddMember(&members[1]);
    nodes[0] = {eMetaOp_ConvertFrom, &EnumConvertFrom, nullptr};
    nodes[1] = {eMetaOp_FromString, &EnumFromString, nullptr};
    nodes[2] = {eMetaOp_ToString, &EnumToString, nullptr};
    for (int i = 0; i < 3; ++i)
        d.InstallSpecializedMetaOperation(&nodes[i]);
}

const MetaClassOperations* EnumWrapperObjectOperations()
{
    return &kWrapperOperations;
}

int EnumConvertFrom(void* object, MetaClassDescription* description, MetaMemberDescription* member, void* userData)
{
    auto* from = static_cast<MetaConvertFromInfo*>(userData);
    // A plain int is copied without a look at the names, so a value such as 7 that no record lists
    // is accepted here and fails only later, in EnumToString. Other sources go to the default
    // conversion.
    if (object != nullptr && from != nullptr && from->mpFromObject != nullptr &&
        from->mpFromObjDescription == GetMetaClassDescription<int>()) {
        std::memcpy(object, from->mpFromObject, sizeof(int32_t));
        return eMetaOp_Succeed;
    }
    return MetaOperation_ConvertFromDefault(object, description, member, userData);
}

int EnumFromString(void* object, MetaClassDescription* description, MetaMemberDescription*, void* userData)
{
    const MetaMemberDescription* values = ValueMember(description);
    const String* text = static_cast<const String*>(userData);
    if (object == nullptr || text == nullptr)
        return eMetaOp_Fail;
    int32_t value = 0;
    if (values != nullptr && FindEnumValue(*values, text->CStr(), text->Length(), value)) {
        std::memcpy(object, &value, sizeof(value));
        return eMetaOp_Succeed;
    }
    ConsoleLine(0, nullptr) << "MetaOperation_FromString: " << ShortName(description) << " - Enum value \"" << *text
                            << "\" not found!";
    return eMetaOp_Fail;
}

int EnumToString(void* object, MetaClassDescription* description, MetaMemberDescription*, void* userData)
{
    const MetaMemberDescription* values = ValueMember(description);
    if (object == nullptr)
        return eMetaOp_Fail;
    int32_t value;
    std::memcpy(&value, object, sizeof(value));
    // Without a destination string this still succeeds or fails by whether the value is listed, so
    // it can serve as a plain check.
    if (const char* name = values ? FindEnumName(*values, value) : nullptr) {
        if (userData != nullptr)
            *static_cast<String*>(userData) = name;
        return eMetaOp_Succeed;
    }
    ConsoleLine(0, nullptr) << "MetaOperation_Totring: " << ShortName(description) << " - Value \""
                            << String::ConstructFromInt(value) << "\" not found!";
    return eMetaOp_Fail;
}

} // namespace Meta

// An empty struct still takes up one byte, hence the one-byte block. Copying does nothing because
// the base has no state, and within a wrapper that byte belongs to the integer at the same
// address.
const MetaClassOperations* MetaType<EnumBase>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{
        []() -> void* {
            void* memory = GetHeap().Alloc(1);
            if (memory != nullptr)
                *static_cast<unsigned char*>(memory) = 0;
            return memory;
        },
        [](void* object) { GetHeap().Free(object); },
        [](void* memory) { *static_cast<unsigned char*>(memory) = 0; },
        [](void*, const void*) {},
        [](void*) {},
        nullptr};
    return &sOperations;
}
