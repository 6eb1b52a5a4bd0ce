/*
 * Fills in the description of Flags: one int member at offset 0 and two specialized operations,
 * one of them a conversion from int. The member and operation records are function statics,
 * because the description is handed their addresses.
 */
#include "meta/MetaFlagsType.h"

#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"

namespace {

int FlagsConvertFrom(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* from = static_cast<MetaConvertFromInfo*>(userData);
    // The type test guards the cast below: the source is read as an int only when its description
    // is int's own.
    if (from == nullptr || from->mpFromObject == nullptr || from->mpFromObjDescription != GetMetaClassDescription<int>())
        return eMetaOp_Fail;
    static_cast<Flags*>(object)->mFlags = *static_cast<const int*>(from->mpFromObject);
    return eMetaOp_Succeed;
}

} // namespace

namespace Meta {

void InitFlagsDescription(MetaClassDescription& description)
{
    static MetaMemberDescription sFlags;
    sFlags = MetaMemberDescription();
    sFlags.mpName = "mFlags";
    sFlags.mOffset = 0;
    sFlags.mpMemberDescGetter = &GetMetaClassDescription<int>;
    description.AddMember(&sFlags);

    static MetaOperationDescription sConvert{eMetaOp_ConvertFrom, &FlagsConvertFrom, nullptr};
    static MetaOperationDescription sOp4{4, &MetaOperation_Return1, nullptr};
    description.InstallSpecializedMetaOperation(&sConvert);
    description.InstallSpecializedMetaOperation(&sOp4);
}

} // namespace Meta
