// The handle-valued animated values and the handle mixers: their instances, the maker behind
// operation 7 of the handle types, and their start-up registration.
#include "animation/HandleValues.h"

#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "animation/AnimationMixerImpl.h"
#include "chore/Chore.h"
#include "animation/CompressedKeysImpl.h"
#include "animation/KeyframedValueImpl.h"
#include "animation/SingleValueImpl.h"
#include "app/InputMapperMeta.h"
#include "dialog/DialogResource.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageDialogMeta.h"
#include "language/LanguageMeta.h"
#include "language/LanguageRes.h"
#include "language/LanguageResource.h"
#include "language/LegacyLanguageMeta.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/WalkBoxes.h"
#include "render/mesh/D3DMesh.h"
#include "render/text/Font.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "scene/Scene.h"
#include "scene/Skeleton.h"
#include "sound/SoundMeta.h"

template class AnimatedValueInterface<Handle<D3DMesh>>;
template class AnimatedValueInterface<Handle<SoundData>>;
template class AnimatedValueInterface<Handle<ZarnTexture>>;
template class KeyframedValue<Handle<D3DMesh>>;
template class KeyframedValue<Handle<SoundData>>;
template class KeyframedValue<Handle<ZarnTexture>>;
template class CompressedKeys<Handle<D3DMesh>>;
template class CompressedKeys<Handle<SoundData>>;
template class CompressedKeys<Handle<ZarnTexture>>;
template class SingleValue<Handle<D3DMesh>>;
template class SingleValue<Handle<SoundData>>;
template class SingleValue<Handle<ZarnTexture>>;
template class AnimationMixer<Handle<D3DMesh>, 0>;
template class AnimationMixer<Handle<PropertySet>, 0>;
template class AnimationMixer<Handle<SoundData>, 0>;
template class AnimationMixer<Handle<ZarnTexture>, 0>;

namespace {

struct HandleMixerMaker {
    MetaClassDescriptionGetter mpHandleType;
    MetaClassDescriptionGetter mpMixerType;
    AnimationMixerBase* (*mpNew)();
};

template <class T>
constexpr HandleMixerMaker Maker()
{
    return {&GetMetaClassDescription<Handle<T>>, &GetMetaClassDescription<AnimationMixer<Handle<T>, 0>>,
            []() -> AnimationMixerBase* { return new AnimationMixer<Handle<T>, 0>(); }};
}

// Every resource type with a handle description, in the order of their names. The handle types
// of later resource classes join here, one line each.
constexpr HandleMixerMaker kHandleTypes[] = {
    Maker<ActorAgentMapper>(),
    Maker<AnimOrChore>(),
    Maker<Animation>(),
    Maker<AudioData>(),
    Maker<Chore>(),
    Maker<D3DMesh>(),
    Maker<DialogResource>(),
    Maker<Font>(),
    Maker<InputMapper>(),
    Maker<LanguageDatabase>(),
    Maker<LanguageRes>(),
    Maker<LanguageResource>(),
    Maker<PropertySet>(),
    Maker<SaveGame>(),
    Maker<Scene>(),
    Maker<Skeleton>(),
    Maker<SoundData>(),
    Maker<VoiceData>(),
    Maker<WalkBoxes>(),
    Maker<ZarnTexture>(),
};

template <class T>
void DescribeHandleFamily()
{
    GetMetaClassDescription<AnimatedValueInterface<T>>();
    GetMetaClassDescription<KeyframedValue<T>>();
    GetMetaClassDescription<typename KeyframedValue<T>::Sample>();
    GetMetaClassDescription<DCArray<typename KeyframedValue<T>::Sample>>();
    GetMetaClassDescription<CompressedKeys<T>>();
    GetMetaClassDescription<SingleValue<T>>();
}

void RegisterHandleValues()
{
    DescribeHandleFamily<Handle<D3DMesh>>();
    DescribeHandleFamily<Handle<SoundData>>();
    DescribeHandleFamily<Handle<ZarnTexture>>();
    // Each handle type before its mixer; a handle type already registered with its resource
    // changes nothing.
    for (const HandleMixerMaker& maker : kHandleTypes) {
        maker.mpHandleType();
        maker.mpMixerType();
    }
}

MetaTypeRegistration sHandleValues(MetaTypeGroup::AnimatedValues, &RegisterHandleValues);

} // namespace

AnimationMixerBase* MakeHandleMixer(MetaClassDescription* handleType)
{
    if (handleType == nullptr || (handleType->mFlags & MetaFlag_Handle) == 0)
        return nullptr;
    for (const HandleMixerMaker& maker : kHandleTypes) {
        if (maker.mpHandleType() == handleType)
            return maker.mpNew();
    }
    return nullptr;
}
