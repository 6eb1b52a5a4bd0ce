/*
 * Makes the audio layer's sound for an implementation and keeps the list of open ones in order of
 * use. Open releases any earlier sound, then CreateLayerSound makes the new one and hands it to
 * SetSound, which lists it. An implementation is on the list exactly while it holds a sound, and
 * both change under the list's lock.
 */
#include "sound/SoundDataImpl.h"

#include "sound/SoundData.h"
#include "sound/SoundLocks.h"
#include "sound/SoundSystem.h"

#include "foundation/ConsoleLine.h"

#include "audio/AudioResult.h"
#include "audio/AudioSystem.h"
#include "audio/Sound.h"

SoundDataImpl::OpenList& SoundDataImpl::GetOpenList()
{
    // Never deleted, so an implementation destroyed at program exit still has a list to leave.
    static OpenList* list = new OpenList;
    return *list;
}

SoundDataImpl::~SoundDataImpl()
{
    ReleaseSound();
    // ReleaseSound returns without locking when there is no sound; taking the lock here waits for
    // any thread still inside the list in that case too.
    os::CriticalSectionLock lock(SoundLocks::SoundDataList());
}

float SoundDataImpl::GetLength()
{
    uint32_t milliseconds = 0;
    if (mpSound == nullptr || mpSound->GetLength(&milliseconds, audio::TimeUnit::kMs) != audio::Result::kOk)
        return 0.0f;
    return float(milliseconds) / 1000.0f;
}

void SoundDataImpl::SetSound(audio::Sound* sound)
{
    if (sound == nullptr)
        return;
    os::CriticalSectionLock lock(SoundLocks::SoundDataList());
    mpSound = sound;
    // The node must not be listed already, which is why each Open calls ReleaseSound first.
    GetOpenList().PushBack(this);
    SoundData::NoteFreeable();
}

void SoundDataImpl::ReleaseSound()
{
    // Makes a second call harmless: derived destructors release the sound before the base one
    // does.
    if (mpSound == nullptr)
        return;
    os::CriticalSectionLock lock(SoundLocks::SoundDataList());
    GetOpenList().Remove(this);
    mpSound->Release();
    mpSound = nullptr;
}

void SoundDataImpl::MoveToTail()
{
    os::CriticalSectionLock lock(SoundLocks::SoundDataList());
    if (mpSound == nullptr || GetOpenList().GetTail() == this)
        return;
    GetOpenList().Remove(this);
    GetOpenList().PushBack(this);
}

audio::Sound* SoundDataImpl::CreateLayerSound(const String& name, bool stream, audio::Mode mode,
                                              const audio::CreateSoundExInfo& exinfo, bool emptyIsDamage)
{
    audio::AudioSystem* system = GetAudioSystem();
    if (system == nullptr) {
        // Start-up said so; a script that asks to play says it again in its own terms.
        if (mpOwner != nullptr)
            mpOwner->SetOpenFailure("the audio system is not running");
        return nullptr;
    }
    audio::Sound* sound = nullptr;
    const audio::Result result = stream ? system->CreateStream(name.CStr(), mode, &exinfo, &sound)
                                        : system->CreateSound(name.CStr(), mode, &exinfo, &sound);
    if (result != audio::Result::kOk) {
        if (mpOwner != nullptr) {
            // The data's file was found by name before: not opening now means it cannot be read.
            String reason(result == audio::Result::kErrFileNotFound ? "the file cannot be opened"
                                                                     : audio::ResultText(result));
            if (*audio::FailureDetail() != '\0')
                reason = reason + " (" + audio::FailureDetail() + ")";
            mpOwner->SetOpenFailure(reason);
        }
        return nullptr;
    }
    // A file of no samples is no sound to play, whatever its kind: said, not played as silence.
    uint32_t frames = 0;
    // Only a length that was read and is 0 counts as empty; if the query fails, the sound is kept.
    if (sound->GetLength(&frames, audio::TimeUnit::kPcm) == audio::Result::kOk && frames == 0) {
        // Released directly, since SetSound has not taken it yet.
        sound->Release();
        if (mpOwner != nullptr)
            mpOwner->SetOpenFailure(emptyIsDamage ? "the file holds no sound (it is damaged or truncated)"
                                                  : "the file holds no sound");
        return nullptr;
    }
    mbIsStream = stream;
    SetSound(sound);
    // Turns looping on; the caller then sets the count, -1 to loop until stopped or 0 to play
    // once.
    sound->SetMode(audio::kModeLoopNormal);
    return sound;
}

void SoundDataPlainImpl::Open(const String& name, uint32_t* flags)
{
    ReleaseSound();
    audio::CreateSoundExInfo exinfo;
    exinfo.dlsName = "SkerrowBank2.dls";
    // Streaming is the default: flags 0x0 stream, 0x1 makes a sample, and 0x3 streams because
    // eForceStream wins.
    const bool stream = (*flags & SoundData::eForceStream) || !(*flags & SoundData::eLoadAsSample);
    if (audio::Sound* sound = CreateLayerSound(name, stream, audio::kModeLowMem | audio::kModeSoftware, exinfo))
        sound->SetLoopCount(-1);
}
