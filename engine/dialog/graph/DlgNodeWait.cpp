/*
 * Copies, inherits and describes a node made of two bases, the node part and a condition set,
 * handling each part in turn.
 */
#include "dialog/graph/DlgNodeWait.h"

#include "dialog/graph/DlgGraphMeta.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"

namespace {

void RegisterWaitType()
{
    GetMetaClassDescription<DlgNodeWait>();
}

MetaTypeRegistration sWaitType(MetaTypeGroup::Dialog, &RegisterWaitType);

} // namespace

MetaClassDescription* DlgNodeWait::GetMetaDescription()
{
    return GetMetaClassDescription<DlgNodeWait>();
}

void DlgNodeWait::CopyFrom(DlgNode* source)
{
    DlgNode::CopyFrom(source);
    // The conditions sit in a second base and are copied separately. The cast is unchecked, so
    // source must be a wait node; null or the node itself leaves the conditions as they are.
    if (source != nullptr && source != this)
        DlgConditionSet::CopyFrom(static_cast<DlgNodeWait*>(source));
}

void DlgNodeWait::InheritFrom(DlgNode* first, DlgNode* second)
{
    InheritOwnersFrom(first, second);
    // Both nodes go to InheritOwnersFrom, but the conditions come from second alone; without a
    // second node the present ones stay.
    if (second != nullptr && second != this)
        DlgConditionSet::CopyFrom(static_cast<DlgNodeWait*>(second));
}

void MetaType<DlgNodeWait>::InitMetaDescription(MetaClassDescription& d)
{
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sMembers[2];
    DlgMeta::InitBase<DlgNodeWait, DlgNode>(sMembers[0], "Baseclass_DlgNode", 0);
    DlgMeta::InitBase<DlgNodeWait, DlgConditionSet>(sMembers[1], "Baseclass_DlgConditionSet", 0);
    Meta::LinkMembers(d, sMembers);
}

const MetaClassOperations* MetaType<DlgNodeWait>::GetObjectOperations()
{
    return DlgMeta::PolymorphicOperations<DlgNodeWait>();
}
