/*
 * Describes three id-carrying types to the meta system and settles what operation 31, the renewal
 * of ids, does to each. The owner's handler draws a new id and then passes the operation on to the
 * members, while a link installs a handler that stops it. A chain head adds no handler of its own
 * and lists its owner part and its link as members.
 */
#include "dialog/graph/DlgObjIDOwner.h"

#include "dialog/graph/DlgGraphMeta.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"

namespace {

// Renewing ids gives the owner a new id, then walks on through its members.
int DlgObjIDOwnerRenewIDs(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                          void* userData)
{
    DlgObjID::Generate(static_cast<DlgObjIDOwner*>(object)->mDlgObjID);
    return Meta::PropagateOperation31(object, description, member, userData);
}

void RegisterOwnerTypes()
{
    GetMetaClassDescription<DlgObjIDOwner>();
    GetMetaClassDescription<DlgNodeLink>();
    GetMetaClassDescription<DlgChainHead>();
}

MetaTypeRegistration sOwnerTypes(MetaTypeGroup::Dialog, &RegisterOwnerTypes);

} // namespace

MetaClassDescription* DlgObjIDOwner::GetMetaDescription()
{
    return GetMetaClassDescription<DlgObjIDOwner>();
}

MetaClassDescription* DlgNodeLink::GetMetaDescription()
{
    return GetMetaClassDescription<DlgNodeLink>();
}

DlgChainHead::DlgChainHead(bool generateID)
{
    // The link starts with its defaults either way; the flag concerns only the head's own id.
    if (generateID)
        DlgObjID::Generate(mDlgObjID);
}

MetaClassDescription* DlgChainHead::GetMetaDescription()
{
    return GetMetaClassDescription<DlgChainHead>();
}

void MetaType<DlgObjIDOwner>::InitMetaDescription(MetaClassDescription& d)
{
    // The description is given the address of this object, so it has to outlive the call; the same
    // holds for the operation entries below.
    static MetaMemberDescription sID;
    Meta::InitMember(sID, "mDlgObjID", Meta::OffsetIn(&DlgObjIDOwner::mDlgObjID), DlgMeta::kMemberFlag20,
                     &GetMetaClassDescription<DlgObjID>);
    d.AddMember(&sID);
    static MetaOperationDescription sRenew{eMetaOp_Op31, &DlgObjIDOwnerRenewIDs, nullptr};
    d.InstallSpecializedMetaOperation(&sRenew);
}

void MetaType<DlgNodeLink>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[2];
    DlgMeta::InitBase<DlgNodeLink, DlgObjIDOwner>(sMembers[0], "Baseclass_DlgObjIDOwner", 0);
    Meta::InitMember(sMembers[1], "mRequiredCCType", Meta::OffsetIn(&DlgNodeLink::mRequiredCCType), 0,
                     &GetMetaClassDescription<int>);
    Meta::LinkMembers(d, sMembers);
    // A link has the owner as its base, whose handler would replace the id. Answering operation 31
    // here keeps it from getting there; otherwise the link would name an id that no object holds.
    static MetaOperationDescription sKeep{eMetaOp_Op31, &Meta::MetaOperation_Return1, nullptr};
    d.InstallSpecializedMetaOperation(&sKeep);
}

void MetaType<DlgChainHead>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[2];
    DlgMeta::InitBase<DlgChainHead, DlgObjIDOwner>(sMembers[0], "Baseclass_DlgObjIDOwner", 0);
    Meta::InitMember(sMembers[1], "mLink", Meta::OffsetIn(&DlgChainHead::mLink), 0,
                     &GetMetaClassDescription<DlgNodeLink>);
    Meta::LinkMembers(d, sMembers);
}
