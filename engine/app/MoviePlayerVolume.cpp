// Apart from the rest of the player: the scene's audio record and the sound system's each name a
// type SceneAudioSettings, so no file can see both.
#include "app/MoviePlayer.h"

#include "scene/SceneAudioSettings.h"

float MoviePlayer::GetSceneSfxLevel()
{
    return SceneAudioSettings::Get().mSFX;
}
