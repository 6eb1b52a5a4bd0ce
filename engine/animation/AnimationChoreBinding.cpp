// Type operation 3: an animation resource of a playing chore hands its values to the chore agent
// instance being built, each under the resource's controller and within the resource's blocks.
#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/ChoreResourceBinding.h"
#include "animation/PlaybackController.h"
#include "foundation/Set.h"
#include "resources/HandleObjectInfo.h"

#include <cfloat>

int Animation::MetaOperation_AddToChoreInst(void* object, MetaClassDescription*, MetaMemberDescription*,
                                            void* userData)
{
    auto* animation = static_cast<Animation*>(object);
    auto* binding = static_cast<ChoreResourceBinding*>(userData);
    if (animation == nullptr || binding == nullptr)
        return eMetaOp_Fail;
    PlaybackController* controller = binding->GetResourceController();
    if (controller == nullptr)
        return eMetaOp_Fail;

    // This one stays loaded while the controller plays its values. A voice line's lip sync is
    // bound alone; anything else brings along the animations of the agent's other sets.
    AnimationManager::AnimationSet animations;
    if (animation->mpObjectInfo != nullptr)
        controller->LockObject(animation->mpObjectInfo.Get());
    AnimationManager* manager = controller->HasAny(PlaybackController::eVoice)
                                    ? nullptr
                                    : AnimationManager::GetForAgent(binding->GetAgent(), true);
    if (manager != nullptr)
        manager->LoadRelatedAnimations(controller, animation, animations);
    else
        animations.insert(Ptr<Animation>(animation));

    float start = FLT_MAX;
    float end = -FLT_MAX;
    for (int i = 0; i < binding->GetResourceBlockCount(); ++i) {
        float blockStart = 0.0f;
        float blockEnd = 0.0f;
        binding->GetResourceBlock(i, blockStart, blockEnd);
        if (blockStart < start)
            start = blockStart;
        if (blockEnd > end)
            end = blockEnd;
    }
    if (end < start) {
        const float swap = start;
        start = end;
        end = swap;
    }

    const bool skipConstants = controller->HasAny(PlaybackController::eNoPose);
    const bool skipAgentNode = (binding->GetResourceFlags() & ChoreResourceBinding::eResourceNoAgentNode) != 0;
    for (const Ptr<Animation>& bound : animations) {
        for (const Ptr<AnimationValueInterfaceBase>& value : bound->mValues) {
            if (value == nullptr)
                continue;
            if (skipConstants && value->IsConstant())
                continue;
            if (skipAgentNode && value->GetKind() == AnimationValueInterfaceBase::eKindAgentNode)
                continue;
            binding->AddResourceValue(controller, value.Get(), start, end);
        }
    }
    return eMetaOp_Succeed;
}
