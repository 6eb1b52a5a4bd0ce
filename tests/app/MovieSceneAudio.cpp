// The scene's sound-effect level for the movie tests.
#include "scene/SceneAudioSettings.h"

void SetSceneSfxForMovieTest(float level)
{
    SceneAudioSettings::Reset();
    SceneAudioSettings::Get().mSFX = level;
}
