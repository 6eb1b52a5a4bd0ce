/*
 * Turns an alignment name into its stored number and describes the type to the meta system. A name
 * arrives as a String in the user data of the from-string operation, FromName passes it to
 * ParseTextAlignmentName, and the matching number goes straight into the object's member.
 */
#include "animation/TextAlignmentType.h"

#include "foundation/ConsoleLine.h"
#include "foundation/String.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"

#include <cstddef>
#include <cstring>

namespace {

struct AlignmentName {
    const char* mpName;
    int32_t mValue;
};

// A parse replaces the whole value and no entry combines bits: setting "Centered" and then "Top"
// leaves 8, not 10.
constexpr AlignmentName kNames[] = {
    {"None", 0}, {"Left Justified", 1}, {"Centered", 2}, {"Right Justified", 4},
    {"Top", 8},  {"Middle", 16},        {"Bottom", 32},
};

int FromName(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (userData == nullptr)
        return eMetaOp_Fail;
    auto& alignment = *static_cast<TextAlignmentType*>(object);
    return ParseTextAlignmentName(*static_cast<const String*>(userData), alignment.mAlignmentType) ? eMetaOp_Succeed
                                                                                                   : eMetaOp_Fail;
}

MetaTypeRegistration sTextAlignmentType(MetaTypeGroup::Further, [] { GetMetaClassDescription<TextAlignmentType>(); });

} // namespace

bool ParseTextAlignmentName(const String& name, int32_t& value)
{
    for (const AlignmentName& entry : kNames) {
        // The length test runs first, so memcmp stays inside both strings and a longer name that
        // merely starts with "Top" does not match.
        if (name.Length() == std::strlen(entry.mpName) && std::memcmp(name.CStr(), entry.mpName, name.Length()) == 0) {
            value = entry.mValue;
            return true;
        }
    }
    ConsoleLine(0, nullptr) << "Attempt to set unknown text alignment type \"" << name << "\"";
    return false;
}

void MetaType<TextAlignmentType>::InitMetaDescription(MetaClassDescription& d)
{
    // d is handed the addresses of the member and the operations, so static storage keeps them
    // valid after this function returns.
    static MetaMemberDescription sMember;
    Meta::InitMember(sMember, "mAlignmentType", offsetof(TextAlignmentType, mAlignmentType), 0,
                     &GetMetaClassDescription<int>);
    d.AddMember(&sMember);
    static MetaOperationDescription sOps[] = {
        {4, &Meta::MetaOperation_Return1, nullptr},
        {34, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_FromString, &FromName, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
}
