/*
 * Puts the descriptions of the running dialogs' types within reach of the type registry. A static
 * object registers one function under the Dialog group, and that function requests each
 * description in turn. Only BGChoreState has its members described here.
 */
#include "dialog/scripted/DialogRuntimeMeta.h"

#include "animation/AnimationManager.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaDArray.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaTypeRegistration.h"

namespace {

void RegisterDialogRuntimeTypes()
{
    GetMetaClassDescription<DialogInstance::BGChoreState>();
    GetMetaClassDescription<Map<String, DialogInstance::BGChoreState>>();
    GetMetaClassDescription<Map<String, DialogDialogInstance*>>();
    GetMetaClassDescription<DialogManager::Pending>();
    GetMetaClassDescription<DialogBaseInstance<DialogDialog>>();
    GetMetaClassDescription<DialogBaseInstance<DialogBranch>>();
    GetMetaClassDescription<DialogBaseInstance<DialogItem>>();
    GetMetaClassDescription<DialogItemInstance>();
}

MetaTypeRegistration sDialogRuntimeTypes(MetaTypeGroup::Dialog, &RegisterDialogRuntimeTypes);

}  // namespace

void MetaType<DialogInstance::BGChoreState>::InitMetaDescription(MetaClassDescription& d)
{
    using S = DialogInstance::BGChoreState;
    // The records are static because the description they are linked to outlives this call. The
    // array size must match the number of entries initialised below.
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mPriorityStack", Meta::OffsetIn(&S::mPriorityStack), 0,
                     &GetMetaClassDescription<DArray<int32_t>>);
    // The member's type is given as a function to call, so its description need not exist yet.
    Meta::InitMember(sMembers[1], "mChorePBC", Meta::OffsetIn(&S::mChorePBC), 0,
                     &GetMetaClassDescription<Ptr<PlaybackController>>);
    Meta::LinkMembers(d, sMembers);
}
