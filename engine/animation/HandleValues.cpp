// The handle mixers' records, the maker behind operation 7 of the handle types, and the handle
// types of this room and the rooms beneath it (animations, property sets, save games, scenes,
// skeletons).
#include "animation/HandleValues.h"

#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "animation/HandleValueFamily.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "scene/Scene.h"
#include "scene/Skeleton.h"

namespace {

HandleMixerRecord*& Head()
{
    static HandleMixerRecord* sHead = nullptr;
    return sHead;
}

HandleMixerRegistration<AnimOrChore> sAnimOrChoreMixer;
HandleMixerRegistration<Animation> sAnimationMixer;
HandleMixerRegistration<PropertySet> sPropertySetMixer;
HandleMixerRegistration<SaveGame> sSaveGameMixer;
HandleMixerRegistration<Scene> sSceneMixer;
HandleMixerRegistration<Skeleton> sSkeletonMixer;

// Each handle type before its mixer; a handle type already registered with its resource changes
// nothing.
void RegisterHandleMixers()
{
    for (HandleMixerRecord* record = HandleMixerRecord::GetHead(); record != nullptr; record = record->mpNext) {
        record->mpHandleType();
        record->mpMixerType();
    }
}

MetaTypeRegistration sHandleMixers(MetaTypeGroup::AnimatedValues, &RegisterHandleMixers);

} // namespace

HandleMixerRecord::HandleMixerRecord(MetaClassDescriptionGetter handleType, MetaClassDescriptionGetter mixerType,
                                     Maker make)
    : mpHandleType(handleType), mpMixerType(mixerType), mpMake(make)
{
    HandleMixerRecord** link = &Head();
    while (*link != nullptr)
        link = &(*link)->mpNext;
    *link = this;
}

HandleMixerRecord* HandleMixerRecord::GetHead() { return Head(); }

AnimationMixerBase* MakeHandleMixer(MetaClassDescription* handleType)
{
    if (handleType == nullptr || (handleType->mFlags & MetaFlag_Handle) == 0)
        return nullptr;
    for (HandleMixerRecord* record = HandleMixerRecord::GetHead(); record != nullptr; record = record->mpNext) {
        if (record->mpHandleType() == handleType)
            return record->mpMake();
    }
    return nullptr;
}
