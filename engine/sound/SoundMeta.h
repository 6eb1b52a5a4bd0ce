#pragma once
// Type descriptions of the sound resources: SoundData (every sound file, no members: made from
// the name alone), VoiceData ("vox") and AudioData ("aud"), their handles and the arrays of sound
// and audio handles.

#include "sound/AudioData.h"
#include "sound/SoundData.h"
#include "sound/VoiceData.h"

#include "meta/MetaType.h"
#include "resources/HandleMeta.h"

template <>
struct MetaType<SoundData> {
    static const char* TypeInfoName() { return "class SoundData"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<VoiceData> {
    static const char* TypeInfoName() { return "class VoiceData"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<AudioData> {
    static const char* TypeInfoName() { return "class AudioData"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

namespace SoundMeta {

// Every description of this file (start-up registration runs it too).
void RegisterTypes();

// A header loaded from the named file through its type's load operation, owned by the caller;
// null (the stream has said why) when it cannot be.
VoiceData* LoadVoiceData(const String& name);
AudioData* LoadAudioData(const String& name);

} // namespace SoundMeta
