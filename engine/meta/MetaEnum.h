#pragma once
// Enumerations in type descriptions. A value with names is described in one of two ways:
//
// 1. An enumeration wrapper: a struct derived from EnumBase holding the value in one int32_t
//    mVal. It is a type of its own, converts to and from its names as text, and takes a plain
//    int through ConvertFrom. To describe one, specialise MetaType with MetaEnumWrapperType and
//    list the names:
//
//        struct EnumMode : EnumBase { int32_t mVal; };          // no initialiser: see below
//
//        template <>
//        struct MetaType<NavCam::EnumMode> : MetaEnumWrapperType<NavCam::EnumMode> {
//            static const char* TypeInfoName() { return "struct NavCam::EnumMode"; }
//            static constexpr MetaEnumValue kValues[] = {{"eNone", 1}, {"eLookAt", 2}};
//        };
//
//    GetMetaClassDescription<NavCam::EnumMode>() then gives the description: flags 0x8 and
//    0x8000, the members "mVal" (with the names) and "Baseclass_EnumBase", and the text and
//    conversion operations. Messages name the wrapper by the last part of its name ("EnumMode").
//
// 2. A plain int member whose record carries the names: link them with Meta::LinkEnumValues in
//    the host type's InitMetaDescription:
//
//        static MetaMemberDescription sFormat;
//        static MetaEnumDescription sFormatNames[3];
//        static constexpr MetaEnumValue kFormats[] = {{"eA", 0}, {"eB", 1}, {"eC", 2}};
//        Meta::InitMember(sFormat, "mFormat", offsetof(Host, mFormat), 0, &GetMetaClassDescription<int>);
//        Meta::LinkEnumValues(sFormat, sFormatNames, kFormats, 3);
//        d.AddMember(&sFormat);
//
// In both forms the names are listed in the order the type adds them; each is put in front of
// the list, so the last one listed heads it and wins where two share a value.

#include "meta/MetaClassDescription.h"
#include "meta/MetaMember.h"
#include "meta/MetaType.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The empty base of every enumeration wrapper; the wrapper's int lies at its address.
struct EnumBase {};

struct MetaEnumValue {
    const char* mpName;
    int32_t mValue;
};

namespace Meta {

// Fills records[0 .. count) from values and links them onto the member, each new one at the head;
// sets MemberFlag_EnumInt.
void LinkEnumValues(MetaMemberDescription& member, MetaEnumDescription* records, const MetaEnumValue* values,
                    int count);

// The value named exactly (case and blanks count) by text in the member's list; false when none.
bool FindEnumValue(const MetaMemberDescription& member, const char* text, uint32_t length, int32_t& value);
// The first name of value in the member's list, or null.
const char* FindEnumName(const MetaMemberDescription& member, int32_t value);

// The wrapper description's body, shared by every wrapper: flags, both members (mVal with the
// names in records) and the operations 6, 10 and 23 (in nodes: three records of the wrapper's own,
// as a record sits in one list only).
void InitEnumWrapperDescription(MetaClassDescription& description, MetaMemberDescription* members,
                                MetaEnumDescription* records, const MetaEnumValue* values, int count,
                                MetaOperationDescription* nodes);
// Object operations of every wrapper: four bytes; New gives 0, Construct leaves the memory as
// it is, CopyConstruct copies the int, Destroy does nothing.
const MetaClassOperations* EnumWrapperObjectOperations();

// Operations of the wrappers, for types that describe an enumeration in their own way.
int EnumConvertFrom(void* object, MetaClassDescription* description, MetaMemberDescription* member, void* userData);
int EnumFromString(void* object, MetaClassDescription* description, MetaMemberDescription* member, void* userData);
int EnumToString(void* object, MetaClassDescription* description, MetaMemberDescription* member, void* userData);

} // namespace Meta

// The description body of an enumeration wrapper W; MetaType<W> derives from it and supplies
// TypeInfoName() and kValues (see the top of this file).
template <class W>
struct MetaEnumWrapperType {
    static const MetaClassOperations* GetObjectOperations() { return Meta::EnumWrapperObjectOperations(); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static_assert(std::is_base_of_v<EnumBase, W> && sizeof(W) == sizeof(int32_t) &&
                          std::is_standard_layout_v<W> && offsetof(W, mVal) == 0,
                      "an enumeration wrapper is one int32_t mVal over an empty EnumBase");
        constexpr int kCount = int(std::extent_v<decltype(MetaType<W>::kValues)>);
        static MetaMemberDescription sMembers[2];
        static MetaEnumDescription sRecords[kCount];
        static MetaOperationDescription sNodes[3];
        Meta::InitEnumWrapperDescription(d, sMembers, sRecords, MetaType<W>::kValues, kCount, sNodes);
    }
};

template <>
struct MetaType<EnumBase> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NotSerialized;
    static const char* TypeInfoName() { return "struct EnumBase"; }
    // One zeroed byte; copying and destroying it do nothing.
    static const MetaClassOperations* GetObjectOperations();
};
