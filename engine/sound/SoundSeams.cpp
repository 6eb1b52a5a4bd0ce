#include "sound/SoundSeams.h"

#include "sound/SoundSystem.h"

namespace {

void ResetSeams(SoundSeams& s)
{
    s.UpdateAllSounds = [] {};
    s.FreeSoundMemory = [](bool) { return int32_t(0); };
    s.GetSceneAudioSettings = GetStoredSceneAudioSettings;
}

} // namespace

SoundSeams& SoundSeams::Get()
{
    static SoundSeams seams = [] {
        SoundSeams s;
        ResetSeams(s);
        return s;
    }();
    return seams;
}

void SoundSeams::Reset() { ResetSeams(Get()); }
