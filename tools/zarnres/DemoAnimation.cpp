// The demo's animation: an actor class set with a float key "Demo Wave", and "demo_wave.anm",
// whose one keyframed value rises from 0 to 10 and back over two seconds and drives that key. The
// actor also speaks: the set has the lip-sync module's set among its parents and names the
// demo's phoneme table; and it acts, with the style module's set among them too.

#include "ResourceWriter.h"

#include "AnimationFileWriter.h"
#include "animation/AnimatedValueMeta.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "animation/KeyframedValue.h"
#include "chore/PhonemeTable.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

namespace {

constexpr const char* kAnimationName = "demo_wave.anm";

KeyframedValueSample<float> Knot(float time, float value)
{
    KeyframedValueSample<float> sample;
    sample.mTime = time;
    sample.mValue = value;
    sample.mTangentMode = eTangentKnot;
    return sample;
}

bool WriteDemoAnimation(ResourceWriterContext& context)
{
    ObjCacheMgr cache;
    auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    const Handle<PropertySet> actorClass(cache.AddCachedObject<PropertySet>(String("demo_actor.prop"), set));
    actorClass.GetObject()->AddParent(Handle<PropertySet>(String("module_null.prop")), false);
    // The parent is stored by name; an empty stand-in lets the set take it without the file.
    auto* lipSyncModule = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    actorClass.GetObject()->AddParent(
        Handle<PropertySet>(cache.AddCachedObject<PropertySet>(String("module_lipsync.prop"), lipSyncModule)), false);
    auto* styleModule = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    actorClass.GetObject()->AddParent(
        Handle<PropertySet>(cache.AddCachedObject<PropertySet>(String("module_style.prop"), styleModule)), false);
    actorClass.GetObject()->SetKeyValue(Symbol("Demo Wave"), 0.0f);
    actorClass.GetObject()->SetKeyValue(Symbol("Phoneme Table"), Handle<PhonemeTable>(String("demo.ptable")));
    bool written = context.Write("demo_actor.prop", *actorClass.GetObject());

    KeyframedValue<float> wave;
    wave.mName = Symbol("Demo Wave");
    wave.mFlags = AnimationValueInterfaceBase::eValueProperty;
    wave.mSamples.AppendElement(Knot(0.0f, 0.0f));
    wave.mSamples.AppendElement(Knot(1.0f, 10.0f));
    wave.mSamples.AppendElement(Knot(2.0f, 0.0f));
    AnimationFile file;
    file.mVersion = 2;
    file.mName = Symbol(kAnimationName);
    file.mLength = 2.0f;
    file.mGroups.push_back({GetMetaClassDescription<KeyframedValue<float>>(), Symbol(), 0, {&wave}});
    if (WriteAnimationFile(String(ResourceWriterContext::kEngineFolder) + kAnimationName, file))
        context.NoteWritten(kAnimationName);
    else
        written = false;
    return written;
}

ResourceWriter sDemoAnimation("demo-animation", "the demo's animation and the class set of the agent it plays on",
                              &WriteDemoAnimation);

} // namespace
