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

// The open callback cannot be told which clip it serves: the one being created is published here
// for the length of its create call. A second play of a streamed clip opens it again later, by
// its name, which the open list of clips finds.
SoundDataVoxImpl* gpCreating = nullptr;

// One opening of a clip: each stream that reads it has its own decoder and place.
struct VoxReader {
    SoundDataVoxImpl* impl = nullptr;
    SpeexDecoder decoder;
    int32_t lastDecodedPacket = -1;
    uint32_t readPosition = 0;  // bytes of PCM
};

SoundDataVoxImpl* FindOpenClip(const char* name)
{
    os::CriticalSectionLock lock(SoundLocks::SoundDataList());
    for (SoundDataImpl* impl = SoundDataImpl::GetOpenList().GetHead(); impl != nullptr;
         impl = SoundDataImpl::OpenList::Next(impl)) {
        SoundData* owner = impl->mpOwner;
        if (owner != nullptr && owner->mName.EndsWith("vox") && name != nullptr && owner->mName == String(name))
            return static_cast<SoundDataVoxImpl*>(impl);
    }
    return nullptr;
}

audio::Result VoxOpen(const char* name, uint32_t* fileSize, void** handle)
{
    *fileSize = 0;
    *handle = nullptr;
    SoundDataVoxImpl* impl = nullptr;
    {
        os::CriticalSectionLock lock(SoundLocks::VoxReadCallback());
        impl = gpCreating;
    }
    if (impl == nullptr)
        impl = FindOpenClip(name);
    os::CriticalSectionLock lock(SoundLocks::VoxReadCallback());
    if (impl == nullptr || impl->mpVoiceData == nullptr)
        return audio::Result::kErrFileNotFound;
    auto* reader = new VoxReader;
    reader->impl = impl;
    if (!impl->mpVoiceData->OpenDecoder(reader->decoder)) {
        delete reader;
        return audio::Result::kErrFileBad;
    }
    const VoiceData& voice = *impl->mpVoiceData;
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
        reader->impl->mpVoiceData->ReadSamples(reader->decoder, reader->lastDecodedPacket, first, first + chunk / 2,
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
    if (mpVoiceData != nullptr)
        GetMetaClassDescription<VoiceData>()->Delete(mpVoiceData);
    mpVoiceData = nullptr;
    mDecoder.Close();
}

float SoundDataVoxImpl::GetLength() { return mpVoiceData ? mpVoiceData->mLength : 0.0f; }

void SoundDataVoxImpl::Open(const String& name, uint32_t* flags)
{
    ReleaseSound();
    if (mpVoiceData == nullptr)
        mpVoiceData = SoundMeta::LoadVoiceData(name);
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
    const bool longClip = mpVoiceData->mLength > kLongClipSeconds;
    const bool stream = (*flags & SoundData::eForceStream) || (longClip && !(*flags & SoundData::eLoadAsSample));
    const audio::Mode mode = audio::kModeLowMem | audio::kModeSoftware | audio::kModeOpenRaw;
    {
        os::CriticalSectionLock lock(SoundLocks::VoxReadCallback());
        gpCreating = this;
    }
    audio::Sound* sound = CreateLayerSound(name, stream, mode, exinfo);
    {
        os::CriticalSectionLock lock(SoundLocks::VoxReadCallback());
        gpCreating = nullptr;
    }
    if (sound != nullptr)
        sound->SetLoopCount(longClip ? -1 : 0);
}
