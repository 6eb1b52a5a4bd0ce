// The PlaybackController type description and the links that let script threads wait on
// controllers.

#include "animation/PlaybackControllerMeta.h"

#include "animation/PlaybackController.h"
#include "foundation/FunctionBase.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "script/ScriptLinks.h"

namespace {

// The byte offset of a member of a class that is not standard-layout, without making one (a
// controller joins the global list when it is made).
template <class M>
int32_t OffsetOf(M PlaybackController::*member)
{
    alignas(PlaybackController) unsigned char storage[sizeof(PlaybackController)];
    auto* c = reinterpret_cast<PlaybackController*>(storage);
    return int32_t(reinterpret_cast<unsigned char*>(&(c->*member)) - storage);
}

void RegisterControllerTypes()
{
    GetMetaClassDescription<PlaybackController>();
}

MetaTypeRegistration sControllerTypes(MetaTypeGroup::Further, &RegisterControllerTypes);

} // namespace

void MetaType<PlaybackController>::InitMetaDescription(MetaClassDescription& d)
{
    using C = PlaybackController;
    static MetaMemberDescription sMembers[9];
    const struct {
        const char* mpName;
        int32_t mOffset;
        MetaClassDescriptionGetter mpGetter;
    } members[9] = {
        {"mName", OffsetOf(&C::mName), &GetMetaClassDescription<Symbol>},
        {"mRefCount", OffsetOf(&C::mRefCount), &GetMetaClassDescription<int>},
        {"mLength", OffsetOf(&C::mLength), &GetMetaClassDescription<float>},
        {"mTime", OffsetOf(&C::mTime), &GetMetaClassDescription<float>},
        {"mTimeScale", OffsetOf(&C::mTimeScale), &GetMetaClassDescription<float>},
        {"mContribution", OffsetOf(&C::mContribution), &GetMetaClassDescription<float>},
        {"mFlags", OffsetOf(&C::mFlags), &GetMetaClassDescription<Flags>},
        {"mLoops", OffsetOf(&C::mLoops), &GetMetaClassDescription<int>},
        {"mPriority", OffsetOf(&C::mPriority), &GetMetaClassDescription<int>},
    };
    for (int i = 0; i < 9; ++i) {
        sMembers[i] = MetaMemberDescription();
        sMembers[i].mpName = members[i].mpName;
        sMembers[i].mOffset = members[i].mOffset;
        sMembers[i].mpMemberDescGetter = members[i].mpGetter;
        d.AddMember(&sMembers[i]);
    }
    static MetaOperationDescription sOps[] = {
        {eMetaOp_ScriptLock, &C::MetaOperation_ScriptLock, nullptr},
        {eMetaOp_ScriptUnlock, &C::MetaOperation_ScriptUnlock, nullptr},
        {eMetaOp_GetObjectName, &C::MetaOperation_GetObjectName, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
}

void PlaybackController::InstallScriptLinks()
{
    ScriptLinks& links = GetScriptLinks();
    links.ModifyControllerRefCount = [](PlaybackController* controller, int delta) { controller->mRefCount += delta; };
    // A waiting thread wakes when the clock ends, a fade-out ends or the controller is killed.
    links.AddEndCallback = [](PlaybackController* controller, FunctionBase* callback) {
        if (callback != nullptr)
            controller->mEndCallbacks.PushBack(callback);
    };
    links.RemoveEndCallback = [](PlaybackController* controller, const FunctionBase& probe) {
        FunctionBase::RemoveFromList(controller->mEndCallbacks, probe);
    };
    links.GetControllerDescription = &GetMetaClassDescription<PlaybackController>;
}
