// The scene's sound-effect level for the movie tests, apart: its record shares a type name with
// the sound system's.
#include "scene/SceneAudioSettings.h"

void SetSceneSfxForMovieTest(float level)
{
    SceneAudioSettings::Reset();
    SceneAudioSettings::Get().mSFX = level;
}
