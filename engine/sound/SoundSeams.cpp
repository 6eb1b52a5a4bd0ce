/*
 * Connects the sound code to the table of calls that other code and tests go through. Install
 * fills the five entries served here and leaves GetGlobalTimeScale, GetPerformController and
 * FindPerformAnimatedValue as they are. Reset empties the whole table, after which Install has to
 * run again before those five can be used.
 */
#include "sound/SoundSeams.h"

#include "foundation/SeamCatalog.h"

#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundSystem.h"

#include "audio/AudioMemory.h"

namespace {

int32_t SoundMemoryInUse()
{
    int32_t current = 0;
    int32_t most = 0;
    audio::MemoryGetStats(&current, &most);
    return current;
}

} // namespace

// The table is built at the first call, so static initializers elsewhere can reach it in whatever
// order they run.
SoundSeams& SoundSeams::Get()
{
    static SoundSeams seams;
    return seams;
}

void SoundSeams::Install()
{
    SoundSeams& s = Get();
    s.UpdateAllSounds = &Sound::UpdateAllSounds;
    s.FreeSoundMemory = &SoundData::FreeSoundMemory;
    s.GetSceneAudioSettings = GetSceneKeysAudioSettings;
    s.GetSoundMemoryInUse = &SoundMemoryInUse;
    // The caller learns only whether a sound was made; the pointer is dropped because the
    // controller keeps the sound.
    s.PlaySoundInChore = [](const Handle<SoundData>& data, PlaybackController* controller,
                            AnimationValueInterfaceBase* pitch) {
        return Sound::PlayUnder(data, controller, true, pitch) != nullptr;
    };
}

// Assigns over the one table, so references obtained from Get stay valid.
void SoundSeams::Reset() { Get() = SoundSeams(); }

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(SoundSeams, SoundSeams::Get());
ZARN_SEAM_SLOT(SoundSeams, UpdateAllSounds, "ChoreLineLipSyncTest.AChoresVoicedLineSpeaksShowsItsSubtitleAndMovesTheSpeakersMouth");
ZARN_SEAM_SLOT(SoundSeams, FreeSoundMemory, "sound:SoundDataTest.AnAudioLayerOutOfMemoryFreesTheUnusedDataAtTheNextAudioFrame");
ZARN_SEAM_SLOT(SoundSeams, GetSceneAudioSettings, "EngineFixture.TheScenesAudioKeysReachTheRunningMixer");
ZARN_SEAM_SLOT(SoundSeams, GetSoundMemoryInUse, "sound:SoundDataTest.AnAudioLayerOutOfMemoryFreesTheUnusedDataAtTheNextAudioFrame");
ZARN_SEAM_SLOT(SoundSeams, GetGlobalTimeScale, "EngineFixture.SoundsFallSilentWhileTheGamesTimeRunsSlow");
ZARN_SEAM_SLOT(SoundSeams, GetPerformController, "EngineFixture.StartUpGivesTheSoundAndLanguageCodeTheChoresPerformContext");
ZARN_SEAM_SLOT(SoundSeams, FindPerformAnimatedValue, "EngineFixture.StartUpGivesTheSoundAndLanguageCodeTheChoresPerformContext");
ZARN_SEAM_SLOT(SoundSeams, PlaySoundInChore, "ChoreLineLipSyncTest.AChoresVoicedLineSpeaksShowsItsSubtitleAndMovesTheSpeakersMouth");
