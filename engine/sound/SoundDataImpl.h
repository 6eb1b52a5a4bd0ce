#pragma once
// The open side of a SoundData: the audio layer's sound, made as a stream or a sample by one of
// three implementations. An implementation joins the open list (least recently used first) when
// its sound is made and moves to the list's tail whenever a channel starts on it; the sound-memory
// check sweeps the list from its head.
//
// SoundDataPlainImpl plays what the audio layer decodes itself; SoundDataAudImpl the Ogg data
// after an audio file's header; SoundDataVoxImpl a voice clip, decoded packet by packet while the
// layer asks for its 16-bit PCM.

#include "sound/SpeexCodec.h"

#include "foundation/LinkedList.h"
#include "foundation/String.h"

#include "audio/AudioTypes.h"

#include <cstdint>
#include <memory>

namespace audio {
class Sound;
}
class AudioData;
class SoundData;
class VoiceData;

class SoundDataImpl : public ListNode<SoundDataImpl, 0> {
public:
    using OpenList = LinkedList<SoundDataImpl, 0>;

    SoundDataImpl() = default;
    SoundDataImpl(const SoundDataImpl&) = delete;
    SoundDataImpl& operator=(const SoundDataImpl&) = delete;
    // Releases the sound; no other thread is inside the open list when it returns.
    virtual ~SoundDataImpl();

    // Makes the sound for the file name; flags are the owner's (eLoadAsSample, eForceStream).
    virtual void Open(const String& name, uint32_t* flags) = 0;
    // Seconds; 0 without a sound.
    virtual float GetLength();

    // Under the open list's lock: keeps a sound that is not null and appends this at the tail.
    void SetSound(audio::Sound* sound);
    // Under the open list's lock: leaves the list and releases the sound.
    void ReleaseSound();
    // Under the open list's lock: to the tail, as the most recently used.
    void MoveToTail();
    // Makes the layer's sound as a stream or a sample, keeps it (SetSound) and sets it looping;
    // a failure leaves its reason with the owner, and so does a file of no samples (damage, when
    // the file's own header promised some). The sound, or null.
    audio::Sound* CreateLayerSound(const String& name, bool stream, audio::Mode mode,
                                   const audio::CreateSoundExInfo& exinfo, bool emptyIsDamage = false);

    // Guarded by SoundLocks::SoundDataList().
    static OpenList& GetOpenList();

    SoundData* mpOwner = nullptr;
    bool mbIsStream = false;
    audio::Sound* mpSound = nullptr;
};

class SoundDataPlainImpl : public SoundDataImpl {
public:
    void Open(const String& name, uint32_t* flags) override;
};

class SoundDataAudImpl : public SoundDataImpl {
public:
    ~SoundDataAudImpl() override;
    void Open(const String& name, uint32_t* flags) override;

    AudioData* mpAudioData = nullptr;
};

class SoundDataVoxImpl : public SoundDataImpl {
public:
    ~SoundDataVoxImpl() override;
    void Open(const String& name, uint32_t* flags) override;
    float GetLength() override;

    // Shared with every reader of the clip's stream: a reader holds the clip it was opened on for
    // as long as it lives, whoever lets go of it first.
    std::shared_ptr<VoiceData> mpVoiceData;
    // Opened to check that the clip decodes; each stream that reads it has a decoder of its own.
    SpeexDecoder mDecoder;
};
