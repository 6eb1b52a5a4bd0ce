#pragma once
// Resource handles as animated values: keyframed, compressed and constant tracks of the handle
// types whose tracks animations store, and the mixer of every described handle type.
//
// A handle has no arithmetic. A segment between two keys gives the later key, or the key its
// tangent modes point at; a mixer picks one handle per priority level (the level's last entry
// that contributes) and the highest level that contributes wins outright, its weight standing
// for the mixer's contribution. That is the common mixing scheme of AnimationMixer with the
// traits below, so handle mixers share one compute with every other mixer.
//
// The instances are made once, in HandleValues.cpp, which also lists the handle types that get a
// mixer: a resource type that gets a handle description adds one line there.

#include "animation/AnimatedValueInterface.h"
#include "animation/AnimatedValueTraits.h"
#include "animation/AnimationMixer.h"
#include "animation/AnimationMixerTraits.h"
#include "animation/CompressedKeys.h"
#include "animation/KeyframedValue.h"
#include "animation/SingleValue.h"
#include "resources/HandleBase.h"

class D3DMesh;
class PropertySet;
class SoundData;
class ZarnTexture;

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

// An empty mixer for values of a described handle type, from the engine heap; null for a type
// without one or without memory. Operation 7 of the handle types reaches it.
AnimationMixerBase* MakeHandleMixer(MetaClassDescription* handleType);

extern template class AnimatedValueInterface<Handle<D3DMesh>>;
extern template class AnimatedValueInterface<Handle<SoundData>>;
extern template class AnimatedValueInterface<Handle<ZarnTexture>>;
extern template class KeyframedValue<Handle<D3DMesh>>;
extern template class KeyframedValue<Handle<SoundData>>;
extern template class KeyframedValue<Handle<ZarnTexture>>;
extern template class CompressedKeys<Handle<D3DMesh>>;
extern template class CompressedKeys<Handle<SoundData>>;
extern template class CompressedKeys<Handle<ZarnTexture>>;
extern template class SingleValue<Handle<D3DMesh>>;
extern template class SingleValue<Handle<SoundData>>;
extern template class SingleValue<Handle<ZarnTexture>>;
extern template class AnimationMixer<Handle<D3DMesh>, 0>;
extern template class AnimationMixer<Handle<PropertySet>, 0>;
extern template class AnimationMixer<Handle<SoundData>, 0>;
extern template class AnimationMixer<Handle<ZarnTexture>, 0>;
