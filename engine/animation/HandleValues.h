#pragma once
// Resource handles as animated values: the value traits of every Handle<T>, and the mixers that
// operation 7 of the handle types makes.
//
// A handle has no arithmetic. A segment between two keys gives the later key, or the key its
// tangent modes point at; a mixer picks one handle per priority level (the level's last entry
// that contributes) and the highest level that contributes wins outright, its weight standing
// for the mixer's contribution. That is the common mixing scheme of AnimationMixer with the
// traits below, so handle mixers share one compute with every other mixer.
//
// Each resource type's room registers its own handle mixer, and the value family of the handle
// types whose tracks animations store, with the helpers of HandleValueFamily.h; this room knows
// no resource type above it.

#include "animation/AnimatedValueInterface.h"
#include "animation/AnimatedValueTraits.h"
#include "animation/AnimationMixer.h"
#include "animation/AnimationMixerTraits.h"
#include "animation/CompressedKeys.h"
#include "animation/KeyframedValue.h"
#include "animation/SingleValue.h"
#include "meta/MetaClassDescription.h"
#include "resources/HandleBase.h"

class AnimationMixerBase;

template <class T>
struct AnimatedValueTraits<Handle<T>> {
    static void SetEmpty(Handle<T>& out) { out.Detach(); }
    // Never blended: the later value, whatever t.
    static void Interpolate(Handle<T>& out, const Handle<T>&, const Handle<T>& b, float) { out = b; }
    // The outer control value beyond the later key: the later key itself for a chord end, the
    // earlier one for a flat end, the next key for a smooth one.
    static void Cubic(Handle<T>& out, const Handle<T>&, const Handle<T>&, const Handle<T>&, const Handle<T>& p3, float)
    {
        out = p3;
    }
};

template <class T>
struct AnimationMixerTraits<Handle<T>> {
    static constexpr bool kWeighted = false;
    // The first level recorded (the highest priority that contributes) is the result.
    static constexpr bool kFirstLevelWins = true;
    static void Combine(Handle<T>& result, const Handle<T>& level, float) { result = level; }
    static void Finish(Handle<T>&) {}
};

// One handle type's mixer maker. Records are static objects of the type's room, linked while
// statics are built, so operation 7 works before the start-up registration; that registration
// describes each handle type and its mixer.
class HandleMixerRecord {
public:
    using Maker = AnimationMixerBase* (*)();

    HandleMixerRecord(MetaClassDescriptionGetter handleType, MetaClassDescriptionGetter mixerType, Maker make);
    HandleMixerRecord(const HandleMixerRecord&) = delete;
    HandleMixerRecord& operator=(const HandleMixerRecord&) = delete;

    MetaClassDescriptionGetter mpHandleType;
    MetaClassDescriptionGetter mpMixerType;
    Maker mpMake;
    HandleMixerRecord* mpNext = nullptr;

    static HandleMixerRecord* GetHead();
};

// An empty mixer for values of a described handle type, from the engine heap; null for a type
// whose room registered none, or without memory. Operation 7 of the handle types reaches it.
AnimationMixerBase* MakeHandleMixer(MetaClassDescription* handleType);
