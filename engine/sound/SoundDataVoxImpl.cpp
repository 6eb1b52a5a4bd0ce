#include "sound/SoundDataImpl.h"

#include "sound/SoundData.h"
#include "sound/SoundLocks.h"
#include "sound/SoundMeta.h"
#include "sound/VoiceData.h"


#include "audio/Sound.h"

#include <cstring>

namespace {

// Clips longer than this stream and loop until stopped; shorter ones are samples played once.
constexpr float kLongClipSeconds = 0.5f;

// One opening of a clip: each stream that reads it has its own decoder and place, and its own
// hold on the clip, so the clip outlives every reader however its sound data goes.
struct VoxReader {
    std::shared_ptr<VoiceData> voice;
    SpeexDecoder decoder;
    int32_t lastDecodedPacket = -1;
    uint32_t readPosition = 0;  // bytes of PCM
};

// userData is the implementation whose sound is being made or opened again: by name alone, a
// second sound data made for the same file (under another extension, or after a flush) could be
// found instead, and freed while this one's stream read it.
audio::Result VoxOpen(const char*, uint32_t* fileSize, void** handle, void* userData)
{
    *fileSize = 0;
    *handle = nullptr;
    auto* impl = static_cast<SoundDataVoxImpl*>(userData);
    os::CriticalSectionLock lock(SoundLocks::VoxReadCallback());
    if (impl == nullptr || impl->mpVoiceData == nullptr)
        return audio::Result::kErrFileNotFound;
    auto* reader = new VoxReader;
    reader->voice = impl->mpVoiceData;
    if (!reader->voice->OpenDecoder(reader->decoder)) {
        delete reader;
        return audio::Result::kErrFileBad;
    }
    const VoiceData& voice = *reader->voice;
    // 16-bit mono PCM for the clip's length.
    const double bytes = double(voice.mSampleRate) * double(voice.mLength) * 2.0;
    *fileSize = bytes < double(UINT32_MAX) ? uint32_t(bytes) & ~1u : UINT32_MAX - 1;
    *handle = reader;
    return audio::Result::kOk;
}

audio::Result VoxClose(void* handle)
{
    os::CriticalSectionLock lock(SoundLocks::VoxReadCallback());
    delete static_cast<VoxReader*>(handle);
    return audio::Result::kOk;
}

// Byte positions are turned into sample positions exactly, so a read never starts a sample early
// or late however long the clip.
audio::Result VoxRead(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead)
{
    os::CriticalSectionLock lock(SoundLocks::VoxReadCallback());
    auto* reader = static_cast<VoxReader*>(handle);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done + 1 < sizeBytes) {
        int16_t bounce[2048];
        const bool aligned = (reinterpret_cast<uintptr_t>(out + done) & 1) == 0;
        uint32_t chunk = sizeBytes - done;
        if (!aligned && chunk > sizeof(bounce))
            chunk = sizeof(bounce);
        chunk &= ~1u;
        int16_t* target = aligned ? reinterpret_cast<int16_t*>(out + done) : bounce;
        const int64_t first = int64_t((uint64_t(reader->readPosition) + done) / 2);
        reader->voice->ReadSamples(reader->decoder, reader->lastDecodedPacket, first, first + chunk / 2,
                                               target, chunk);
        if (!aligned)
            std::memcpy(out + done, bounce, chunk);
        done += chunk;
    }
    if (done < sizeBytes)
        out[done] = 0;
    reader->readPosition += sizeBytes;
    *bytesRead = sizeBytes;
    return audio::Result::kOk;
}

audio::Result VoxSeek(void* handle, uint32_t position)
{
    os::CriticalSectionLock lock(SoundLocks::VoxReadCallback());
    static_cast<VoxReader*>(handle)->readPosition = position;
    return audio::Result::kOk;
}

} // namespace

SoundDataVoxImpl::~SoundDataVoxImpl()
{
    // The sound goes first: once it is released no stream reads the clip any more.
    ReleaseSound();
    {
        // A reader that outlived the sound still holds the clip: it goes with the last of them.
        os::CriticalSectionLock lock(SoundLocks::VoxReadCallback());
        mpVoiceData.reset();
    }
    mDecoder.Close();
}

float SoundDataVoxImpl::GetLength() { return mpVoiceData ? mpVoiceData->mLength : 0.0f; }

void SoundDataVoxImpl::Open(const String& name, uint32_t* flags)
{
    ReleaseSound();
    if (mpVoiceData == nullptr) {
        os::CriticalSectionLock lock(SoundLocks::VoxReadCallback());
        mpVoiceData = std::shared_ptr<VoiceData>(SoundMeta::LoadVoiceData(name), [](VoiceData* voice) {
            if (voice != nullptr)
                GetMetaClassDescription<VoiceData>()->Delete(voice);
        });
    }
    if (mpVoiceData == nullptr || !mpVoiceData->OpenDecoder(mDecoder)) {
        // The header's reader or the decoder said why.
        if (mpOwner != nullptr)
            mpOwner->SetOpenFailure("its header cannot be read", true);
        return;
    }
    audio::CreateSoundExInfo exinfo;
    exinfo.numChannels = 1;
    exinfo.defaultFrequency = mpVoiceData->mSampleRate;
    exinfo.format = audio::SoundFormat::kPcm16;
    exinfo.fileCallbacks.open = VoxOpen;
    exinfo.fileCallbacks.close = VoxClose;
    exinfo.fileCallbacks.read = VoxRead;
    exinfo.fileCallbacks.seek = VoxSeek;
    exinfo.fileCallbacks.userData = this;  // the sound, released first when this goes, never outlives it
    const bool longClip = mpVoiceData->mLength > kLongClipSeconds;
    const bool stream = (*flags & SoundData::eForceStream) || (longClip && !(*flags & SoundData::eLoadAsSample));
    const audio::Mode mode = audio::kModeLowMem | audio::kModeSoftware | audio::kModeOpenRaw;
    audio::Sound* sound = CreateLayerSound(name, stream, mode, exinfo);
    if (sound != nullptr)
        sound->SetLoopCount(longClip ? -1 : 0);
}
