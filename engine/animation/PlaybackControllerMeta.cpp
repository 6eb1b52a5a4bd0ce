// The PlaybackController type description and the links that let script threads wait on
// controllers.

#include "animation/PlaybackControllerMeta.h"

#include "animation/PlaybackController.h"
#include "foundation/FunctionBase.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaTypeRegistration.h"

namespace {

// Describes nine fields of a controller by name and offset, plus three operations, so that generic
// code can reach them without knowing the class. The registration object below carries this
// function, which asks for the description; InitMetaDescription is what fills it. The last two
// functions work on the end callbacks of a single controller: one appends, the other removes by
// comparison.
void RegisterControllerTypes()
{
    GetMetaClassDescription<PlaybackController>();
}

MetaTypeRegistration sControllerTypes(MetaTypeGroup::Further, &RegisterControllerTypes);

} // namespace

void MetaType<PlaybackController>::InitMetaDescription(MetaClassDescription& d)
{
    using C = PlaybackController;
    using Meta::OffsetInStorage;
    // Static because the description is handed the address of each entry. The size must match the
    // indices filled below, since the loop adds every element.
    static MetaMemberDescription sMembers[9];
    Meta::InitMember(sMembers[0], "mName", OffsetInStorage(&C::mName), 0, &GetMetaClassDescription<Symbol>);
    Meta::InitMember(sMembers[1], "mRefCount", OffsetInStorage(&C::mRefCount), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[2], "mLength", OffsetInStorage(&C::mLength), 0, &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[3], "mTime", OffsetInStorage(&C::mTime), 0, &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[4], "mTimeScale", OffsetInStorage(&C::mTimeScale), 0, &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[5], "mContribution", OffsetInStorage(&C::mContribution), 0,
                     &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[6], "mFlags", OffsetInStorage(&C::mFlags), 0, &GetMetaClassDescription<Flags>);
    Meta::InitMember(sMembers[7], "mLoops", OffsetInStorage(&C::mLoops), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[8], "mPriority", OffsetInStorage(&C::mPriority), 0, &GetMetaClassDescription<int>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
    static MetaOperationDescription sOps[] = {
        {eMetaOp_ScriptLock, &C::MetaOperation_ScriptLock, nullptr},
        {eMetaOp_ScriptUnlock, &C::MetaOperation_ScriptUnlock, nullptr},
        {eMetaOp_GetObjectName, &C::MetaOperation_GetObjectName, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
}

void PlaybackController::AddEndCallback(PlaybackController* controller, FunctionBase* callback)
{
    // A null callback adds nothing, so the result of a failed allocation can be passed on
    // unchecked.
    if (callback != nullptr)
        controller->mEndCallbacks.PushBack(callback);
}

void PlaybackController::RemoveEndCallback(PlaybackController* controller, const FunctionBase& probe)
{
    // The probe is only compared with the entries and never joins the list, so a temporary on the
    // caller's stack will do.
    FunctionBase::RemoveFromList(controller->mEndCallbacks, probe);
}
