// What the scene keys do to a scene (the key callbacks that the scene module hangs on the scene
// agent), and the engine-wide scene audio settings they write.
#include "scene/Scene.h"

#include "scene/SceneAudioSettings.h"
#include "scene/SceneJoints.h"
#include "scene/SoundReverbPreset.h"

SceneAudioSettings& SceneAudioSettings::Get()
{
    static SceneAudioSettings sSettings;
    return sSettings;
}

namespace {

// A negative value leaves the setting as the previous scene left it.
void SetIfGiven(float& setting, float value)
{
    if (value >= 0.0f)
        setting = value;
}

} // namespace

void Scene::SetStopMotionEnabled(bool enabled)
{
    mSceneFlags = enabled ? (mSceneFlags | eEnableStopMotion) : (mSceneFlags & ~uint32_t(eEnableStopMotion));
}

void Scene::SetExcludeFromSaveGames(bool exclude)
{
    mSceneFlags = exclude ? (mSceneFlags | eExcludeFromSaveGames) : (mSceneFlags & ~uint32_t(eExcludeFromSaveGames));
}

void Scene::SetWalkBoxes(Handle<WalkBoxes> walkBoxes)
{
    // The lock moves from the old walk boxes to the new ones.
    mhWalkBoxes = walkBoxes;
    if (mhWalkBoxes.IsHeldByCache() && !mhWalkBoxes.IsLoaded() && !mhWalkBoxes.HasFailed())
        mhWalkBoxes.GetHandleObjectPointer();
}

void Scene::SetTimeScale(float scale)
{
    if (scale == mTimeScale)
        return;
    mTimeScale = scale;
    SceneJoints::Get().MarkSceneControllers(*this);
}

void Scene::SetAudioMaster(float volume) { SetIfGiven(SceneAudioSettings::Get().mMaster, volume); }
void Scene::SetAudioVoice(float volume) { SetIfGiven(SceneAudioSettings::Get().mVoice, volume); }
void Scene::SetAudioSFX(float volume) { SetIfGiven(SceneAudioSettings::Get().mSFX, volume); }
void Scene::SetAudioMusic(float volume) { SetIfGiven(SceneAudioSettings::Get().mMusic, volume); }
void Scene::SetAudioAmbient(float volume) { SetIfGiven(SceneAudioSettings::Get().mAmbient, volume); }
void Scene::SetAudioReverbScale(float scale) { SetIfGiven(SceneAudioSettings::Get().mReverbScale, scale); }

void Scene::SetAudioReverb(SoundReverbPreset preset)
{
    if (preset.mPreset >= 0)
        SceneAudioSettings::Get().mReverbPreset = preset.mPreset;
}
