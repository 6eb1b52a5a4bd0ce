// The scene's share of the sound-effect level, as the scene keys left it.
#include "app/movies/MoviePlayer.h"

#include "scene/SceneAudioSettings.h"

float MoviePlayer::GetSceneSfxLevel()
{
    return SceneAudioSettings::Get().mSFX;
}
