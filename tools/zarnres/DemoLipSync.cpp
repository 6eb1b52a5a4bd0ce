// The demo's lip sync: "demo.ptable" (the default entries, "MM" shown by "demo_mm.anm" and "AA",
// which the speaking chore's line says, by "demo_aa.anm", tiny one-second animations),
// "demo_talk.anm" (one stepped "Phoneme" key at 0 s: "MM", rising 0.1 s, holding 0.4 s, falling
// 0.1 s at full strength; a key's last frame shows nothing, so the hold outlasts two of the
// longest frames, a fifth of a second each) and "demo_talk.chore", which plays that animation on
// "Demo Actor". The actor's class set (demo-animation) names the table.

#include "ResourceWriter.h"

#include "AnimationFileWriter.h"
#include "PhonemeTrack.h"
#include "animation/AnimatedValueMeta.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "animation/KeyframedValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "chore/PhonemeTable.h"
#include "resources/ObjCacheMgr.h"

namespace {

bool WriteAnimation(ResourceWriterContext& context, const char* name, MetaClassDescription* type,
                    AnimationValueInterfaceBase& value)
{
    AnimationFile file;
    file.mVersion = 2;
    file.mName = Symbol(name);
    file.mLength = 1.0f;
    file.mGroups.push_back({type, Symbol(), 0, {&value}});
    if (!WriteAnimationFile(String(ResourceWriterContext::kEngineFolder) + name, file))
        return false;
    context.NoteWritten(name);
    return true;
}

// A mouth shape: a jaw value of the actor's skeleton, should it have one, opening to `open`.
bool WriteMouthShape(ResourceWriterContext& context, const char* name, float open)
{
    KeyframedValue<float> jaw;
    jaw.mName = Symbol("Demo Jaw");
    jaw.mFlags = int32_t(uint32_t(AnimationValueInterfaceBase::eKindSkeletonNode) << 24);
    for (float time : {0.0f, 1.0f}) {
        KeyframedValueSample<float> sample;
        sample.mTime = time;
        sample.mValue = time * open;
        sample.mTangentMode = eTangentKnot;
        jaw.mSamples.AppendElement(sample);
    }
    return WriteAnimation(context, name, GetMetaClassDescription<KeyframedValue<float>>(), jaw);
}

bool WriteDemoLipSync(ResourceWriterContext& context)
{
    ObjCacheMgr cache;

    bool written = WriteMouthShape(context, "demo_mm.anm", 1.0f);
    written = WriteMouthShape(context, "demo_aa.anm", 2.0f) && written;

    KeyframedValue<PhonemeKey> talk;
    FillOnePhonemeTrack(talk, Symbol("MM"), 0.1f, 0.4f, 0.1f);
    written = WriteAnimation(context, "demo_talk.anm", GetMetaClassDescription<KeyframedValue<PhonemeKey>>(), talk) &&
              written;

    PhonemeTable table;
    table.mName = String("demo.ptable");
    table.SetAnimation(Symbol("MM"), Handle<Animation>(String("demo_mm.anm")));
    table.SetAnimation(Symbol("AA"), Handle<Animation>(String("demo_aa.anm")));
    written = context.Write("demo.ptable", table) && written;

    Chore chore;
    chore.mName = String("demo_talk.chore");
    chore.mLength = 1.0f;
    ChoreResource* resource = chore.AddResource();
    resource->mResName = String("demo_talk.anm");
    resource->mhObject.SetObjectByName(resource->mResName, nullptr);
    resource->mResLength = 1.0f;
    ChoreResource::Block block;
    block.mEndTime = 1.0f;
    resource->mBlocks.AppendElement(block);
    ChoreAgent* agent = chore.AddAgent();
    agent->mAgentName = String("Demo Actor");
    agent->AddResource(0);
    return context.Write("demo_talk.chore", chore) && written;
}

ResourceWriter sDemoLipSync("demo-lipsync", "the demo's phoneme table, talking animation and chore",
                            &WriteDemoLipSync);

} // namespace
