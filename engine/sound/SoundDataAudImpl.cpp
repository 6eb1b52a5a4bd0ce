#include "sound/SoundDataImpl.h"

#include "sound/AudioData.h"
#include "sound/AudioFileCallbacks.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"
#include "sound/SoundSystem.h"

#include "foundation/ConsoleLine.h"

#include "audio/AudioSystem.h"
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
    audio::AudioSystem* system = GetAudioSystem();
    if (mpAudioData == nullptr || system == nullptr)
        return;
    audio::CreateSoundExInfo exinfo;
    exinfo.fileOffset = uint32_t(mpAudioData->mHeaderLength);
    exinfo.suggestedSoundType = audio::SoundType::kOggVorbis;
    exinfo.fileCallbacks = AudFileCallbacks();
    const bool stream = (*flags & SoundData::eForceStream) || !(*flags & SoundData::eLoadAsSample);
    const audio::Mode mode = audio::kModeLowMem | audio::kModeSoftware;
    audio::Sound* sound = nullptr;
    const audio::Result result = stream ? system->CreateStream(name.CStr(), mode, &exinfo, &sound)
                                        : system->CreateSound(name.CStr(), mode, &exinfo, &sound);
    if (result != audio::Result::kOk) {
        ConsoleLine(0, nullptr) << "SoundDataAudImpl::OpenFailed to create " << name;
        return;
    }
    mbIsStream = stream;
    SetSound(sound);
    sound->SetMode(audio::kModeLoopNormal);
    uint32_t milliseconds = 0;
    sound->GetLength(&milliseconds, audio::TimeUnit::kMs);
    sound->SetLoopCount(milliseconds > kLoopingFromMs ? -1 : 0);
}
