#pragma once
// What a resource type's room writes to make Handle<T> an animated value: the record of its
// mixer (one static object), and for types whose tracks animations store, the instances and
// start-up descriptions of the keyframed, compressed and constant values of Handle<T>.
//
//     template class KeyframedValue<Handle<SoundData>>;   // and the other members of the family
//     HandleMixerRegistration<SoundData> sSoundDataMixer;
//     ... DescribeHandleValueFamily<SoundData>() from a MetaTypeRegistration of AnimatedValues

#include "animation/AnimationMixerImpl.h"
#include "animation/CompressedKeysImpl.h"
#include "animation/HandleValues.h"
#include "animation/KeyframedValueImpl.h"
#include "animation/SingleValueImpl.h"
#include "resources/HandleMeta.h"

template <class T>
class HandleMixerRegistration : public HandleMixerRecord {
public:
    HandleMixerRegistration()
        : HandleMixerRecord(&GetMetaClassDescription<Handle<T>>,
                            &GetMetaClassDescription<AnimationMixer<Handle<T>, 0>>, &Make)
    {
    }

private:
    static AnimationMixerBase* Make() { return new AnimationMixer<Handle<T>, 0>(); }
};

// The descriptions of Handle<T>'s animated values, for the start-up pass.
template <class T>
void DescribeHandleValueFamily()
{
    using V = Handle<T>;
    GetMetaClassDescription<AnimatedValueInterface<V>>();
    GetMetaClassDescription<KeyframedValue<V>>();
    GetMetaClassDescription<typename KeyframedValue<V>::Sample>();
    GetMetaClassDescription<DCArray<typename KeyframedValue<V>::Sample>>();
    GetMetaClassDescription<CompressedKeys<V>>();
    GetMetaClassDescription<SingleValue<V>>();
}
