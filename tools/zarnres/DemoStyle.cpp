// The demo's style guide, "demo.style": class "Calm" (the default) with the groups "Default" (idle
// "demo_calm.anm") and "Tense" (idle "demo_tense.anm", idle transition time 2.0), and class
// "Angry", also called "Mad", whose "Default" group idles on "demo_angry.anm"; and those three
// idles: tiny loops of the actor's "Demo Wave" key that end where they start.

#include "ResourceWriter.h"

#include "AnimationFileWriter.h"
#include "animation/AnimatedValueMeta.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "animation/KeyframedValue.h"
#include "chore/StyleGuide.h"
#include "resources/ObjCacheMgr.h"

namespace {

constexpr const char* kStyleName = "demo.style";

KeyframedValueSample<float> Knot(float time, float value)
{
    KeyframedValueSample<float> sample;
    sample.mTime = time;
    sample.mValue = value;
    sample.mTangentMode = eTangentKnot;
    return sample;
}

bool WriteIdle(ResourceWriterContext& context, const char* name, float length, float height)
{
    KeyframedValue<float> wave;
    wave.mName = Symbol("Demo Wave");
    wave.mFlags = AnimationValueInterfaceBase::eValueProperty;
    wave.mSamples.AppendElement(Knot(0.0f, 0.0f));
    wave.mSamples.AppendElement(Knot(length * 0.5f, height));
    wave.mSamples.AppendElement(Knot(length, 0.0f));
    AnimationFile file;
    file.mVersion = 2;
    file.mName = Symbol(name);
    file.mLength = length;
    file.mGroups.push_back({GetMetaClassDescription<KeyframedValue<float>>(), Symbol(), 0, {&wave}});
    if (!WriteAnimationFile(String(ResourceWriterContext::kEngineFolder) + name, file))
        return false;
    context.NoteWritten(name);
    return true;
}

bool WriteDemoStyle(ResourceWriterContext& context)
{
    if (!WriteIdle(context, "demo_calm.anm", 2.0f, 1.0f) || !WriteIdle(context, "demo_tense.anm", 1.0f, 3.0f) ||
        !WriteIdle(context, "demo_angry.anm", 0.5f, 6.0f))
        return false;
    ObjCacheMgr cache;
    StyleGuide guide;
    ActingPaletteClass* calm = guide.AddPaletteClass(true);
    ActingPaletteClass* angry = guide.AddPaletteClass(false);
    if (calm == nullptr || angry == nullptr)
        return false;
    calm->mName = "Calm";
    calm->GetDefaultGroup()->mIdle.SetFromName(String("demo_calm.anm"));
    ActingPaletteGroup* tense = calm->NewGroup(String("Tense"));
    if (tense == nullptr)
        return false;
    tense->mIdle.SetFromName(String("demo_tense.anm"));
    tense->mIdleTransitionTimeOverride = 2.0f;
    angry->mName = "Angry";
    angry->mAlternateNames.AppendElement(String("Mad"));
    angry->GetDefaultGroup()->mIdle.SetFromName(String("demo_angry.anm"));
    return context.Write(kStyleName, guide);
}

ResourceWriter sDemoStyle("demo-style", "the demo's style guide and its three idles", &WriteDemoStyle);

} // namespace
