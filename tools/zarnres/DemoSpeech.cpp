// The demo's speaking chore, "demo_speech.chore": the actor rings a bell ("demo_bell.wav") and
// says line 3 of the older dialogs' databases, voiced by "demo_speech.vox", in one second; the
// line's lip sync, "3.anm", opens the actor's mouth on "AA" as it starts. (A written chore keeps
// no control values, so the bell plays at its own pitch.)

#include "ResourceWriter.h"

#include "AnimationFileWriter.h"
#include "PhonemeTrack.h"
#include "WavBytes.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "animation/KeyframedValue.h"
#include "animation/PhonemeKey.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "language/scripted/LanguageResource.h"
#include "resources/ObjCacheMgr.h"
#include "sound/VoiceClipWriter.h"
#include "sound/VoiceData.h"

#include <cmath>
#include <vector>

namespace {

constexpr const char* kChoreName = "demo_speech.chore";

std::vector<int16_t> Tone(int rate, double seconds, double hertz)
{
    std::vector<int16_t> pcm(size_t(std::lround(rate * seconds)));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * hertz * double(i) / rate)));
    return pcm;
}

bool WriteVoice(ResourceWriterContext& context, const char* name)
{
    const std::vector<int16_t> pcm = Tone(8000, 0.8, 330.0);
    VoiceClipOptions options;
    options.mSampleRate = 8000;
    options.mbEncrypted = true;
    VoiceData clip;
    if (!EncodeVoiceClip(pcm.data(), pcm.size(), options, clip) ||
        !WriteVoiceClip(String(ResourceWriterContext::kEngineFolder) + name, clip))
        return false;
    context.NoteWritten(name);
    return true;
}

// The line's "Phoneme" track: one stepped key at its start, rising 0.1 s, holding 0.3 s, falling 0.1 s.
bool WriteLipSync(ResourceWriterContext& context, const char* name)
{
    KeyframedValue<PhonemeKey> track;
    FillOnePhonemeTrack(track, Symbol("AA"), 0.1f, 0.3f, 0.1f);
    AnimationFile file;
    file.mVersion = 2;
    file.mName = Symbol(name);
    file.mLength = 0.8f;
    file.mGroups.push_back({GetMetaClassDescription<KeyframedValue<PhonemeKey>>(), Symbol(), 0, {&track}});
    if (!WriteAnimationFile(String(ResourceWriterContext::kEngineFolder) + name, file))
        return false;
    context.NoteWritten(name);
    return true;
}

ChoreResource* AddResource(Chore& chore, const char* name, float length)
{
    ChoreResource* resource = chore.AddResource();
    resource->mResName = String(name);
    // The type follows from the extension, as a read chore's does.
    resource->mhObject.SetObjectByName(resource->mResName, nullptr);
    resource->mResLength = length;
    ChoreResource::Block block;
    block.mEndTime = length;
    resource->mBlocks.AppendElement(block);
    return resource;
}

bool WriteDemoSpeech(ResourceWriterContext& context)
{
    bool written = context.WriteBytes("demo_bell.wav", WavBytes(Tone(22050, 0.4, 660.0), 1, 22050));
    written = WriteVoice(context, "demo_speech.vox") && written;
    written = WriteLipSync(context, "3.anm") && written;

    ObjCacheMgr cache;
    Chore chore;
    chore.mName = String(kChoreName);
    chore.mLength = 1.0f;
    AddResource(chore, "demo_bell.wav", 0.4f);
    AddResource(chore, LanguageResource::NameForId(3).CStr(), 0.8f);
    ChoreAgent* guide = chore.AddAgent();
    guide->mAgentName = String("Demo Actor");
    guide->AddResource(0);
    guide->AddResource(1);
    return context.Write(kChoreName, chore) && written;
}

ResourceWriter sDemoSpeech("demo-speech", "the demo's speaking chore, its bell and its voice",
                           &WriteDemoSpeech);

} // namespace
