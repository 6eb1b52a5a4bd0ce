#include "sound/SoundDataImpl.h"

#include "sound/AudioData.h"
#include "sound/AudioFileCallbacks.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"


#include "audio/Sound.h"

namespace {

// Sounds shorter than this play once; longer ones loop until stopped.
constexpr uint32_t kLoopingFromMs = 500;

} // namespace

SoundDataAudImpl::~SoundDataAudImpl()
{
    ReleaseSound();
    if (mpAudioData != nullptr)
        GetMetaClassDescription<AudioData>()->Delete(mpAudioData);
}

void SoundDataAudImpl::Open(const String& name, uint32_t* flags)
{
    ReleaseSound();
    // Every file's own header says where its Ogg data begins.
    if (mpAudioData == nullptr)
        mpAudioData = SoundMeta::LoadAudioData(name);
    if (mpAudioData == nullptr) {
        // The header's reader said why.
        if (mpOwner != nullptr)
            mpOwner->SetOpenFailure("its header cannot be read", true);
        return;
    }
    audio::CreateSoundExInfo exinfo;
    exinfo.fileOffset = uint32_t(mpAudioData->mHeaderLength);
    exinfo.suggestedSoundType = audio::SoundType::kOggVorbis;
    exinfo.fileCallbacks = AudFileCallbacks();
    const bool stream = (*flags & SoundData::eForceStream) || !(*flags & SoundData::eLoadAsSample);
    // Ogg headers whole and no sound after them, where the header promised some: the file was cut
    // or damaged after its headers.
    audio::Sound* sound = CreateLayerSound(name, stream, audio::kModeLowMem | audio::kModeSoftware, exinfo,
                                           mpAudioData->mLength > 0.0f);
    if (sound == nullptr)
        return;
    uint32_t milliseconds = 0;
    sound->GetLength(&milliseconds, audio::TimeUnit::kMs);
    sound->SetLoopCount(milliseconds > kLoopingFromMs ? -1 : 0);
}
