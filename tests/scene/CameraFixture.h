#pragma once
// Cameras in an active scene "Room", made from the module files that the engine's own writers
// produce ("module_scene.prop", "module_camera.prop"), over a recording device: a game window
// whose client area the test sets (or none), a frame number the test advances, and on request a
// 16:9 letter-boxed viewport.

#include "SceneFixture.h"

#include "foundation/GameClock.h"
#include "foundation/Transform.h"
#include "gfx/RecordingDriver.h"
#include "render/device/RenderDevice.h"
#include "joints/RenderJointsAlone.h"
#include "render/effects/ZarnEffect.h"
#include "render/device/RenderPreferences.h"
#include "scene/Camera.h"
#include "scene/CameraLayer.h"
#include "scene/Node.h"
#include "scene/SceneAudioSettings.h"

#include <cmath>
#include <memory>

namespace scenetest {

class CameraFixture : public SceneFixture {
protected:
    CameraFixture()
    {
        RenderDevice::ResetState();
        RenderDevice::SetDriver(nullptr);
        // The cameras need the device alone.
        RenderDevice::SetAloneForTest(true);
        spCameras = this;
        mRenderJoints->GetPreferences = [] { return static_cast<RenderPreferences*>(&spCameras->mPrefs); };
        GameClock::SetForTest(1, 0.0f);
        SceneAudioSettings::Reset();
        EXPECT_TRUE(AgentModules::WriteAllModuleDefaults());
        AgentModules::InitModuleProps();
        mCameraClass = MakeSet("camera_class.prop", {AgentModules::GetModuleProps(AgentModules::eCamera)});
    }
    ~CameraFixture() override
    {
        Scene::RemoveAll();
        // A device made with the renderer's other objects started the effect system.
        if (ZarnEffect::IsRunning()) {
            ZarnEffect::DestroyAll();
            ZarnEffect::Shutdown();
        }
        RenderDevice::ResetState();
        RenderDevice::SetDriver(nullptr);
        RenderDevice::SetAloneForTest(false);
        SceneAudioSettings::Reset();
        GameClock::Reset();
    }

    // Projections are built once a frame.
    static void NextFrameNumber() { GameClock::SetForTest(GameClock::FrameNumber() + 1, 0.0f); }

    // The scene "Room", active, with no scene agent.
    Scene* ActiveRoom()
    {
        Scene* room = MakeScene("Room");
        room->Activate();
        return room;
    }

    // A game window of that client size without a viewport: the render rectangle is the client
    // area.
    void UseClientArea(int width, int height)
    {
        mClientWidth = width;
        mClientHeight = height;
        RenderDevice::SetClientSizeWithoutWindow(width, height);
    }
    // No game window: the cameras have no screen to measure.
    static void UseNoWindow() { RenderDevice::SetClientSizeWithoutWindow(-1, -1); }
    // A 1280x1024 game window drawn letter-boxed: the render rectangle is the 16:9 viewport
    // (0, 152) to (1280, 871).
    void UseWidescreenViewport()
    {
        UseClientArea(1280, 1024);
        RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>());
        mPrefs.Set("Window Size", Vector2(1280, 1024));
        ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
        RenderDevice::SetForce16by9(true);
        ASSERT_TRUE(RenderDevice::BeginScene());
        RenderDevice::EndScene();
        RenderDevice::Rect rect;
        RenderDevice::GetRenderRect(rect);
        ASSERT_EQ(rect, (RenderDevice::Rect{0, 152, 1280, 871}));
    }

    // A camera agent of the scene, set up, and its camera.
    Camera* MakeCamera(Scene* scene, const char* name, const Vector3& position = Vector3(),
                       const Quaternion& rotation = Quaternion())
    {
        Ptr<Agent> agent = scene->CreateAgent(String(name), mCameraClass, position, rotation, false);
        if (!agent || !agent->mpNode)
            return nullptr;
        return agent->mpNode->GetObject<Camera>(Symbol(), false);
    }
    static void SetKey(Agent& agent, const char* key, float value)
    {
        agent.GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }
    static void SetKey(Agent& agent, const char* key, bool value)
    {
        agent.GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }

    static bool IsFinite(const Matrix4& matrix)
    {
        for (float f : matrix.m)
            if (!std::isfinite(f))
                return false;
        return true;
    }
    static bool IsFinite(const Plane& plane)
    {
        return std::isfinite(plane.mNormal.x) && std::isfinite(plane.mNormal.y) && std::isfinite(plane.mNormal.z) &&
               std::isfinite(plane.mD);
    }

    RenderPreferenceValues mPrefs;
    // The device and cameras run without the app above them.
    RenderJointsAlone mRenderJoints;
    static inline CameraFixture* spCameras = nullptr;
    Handle<PropertySet> mCameraClass;
    int mClientWidth = 0;
    int mClientHeight = 0;
};

} // namespace scenetest
