#include "CameraFixture.h"

#include "foundation/DeferredRemovals.h"
#include "foundation/GameClock.h"

namespace scenetest {
namespace {

class CameraLayerTest : public CameraFixture {
protected:
    CameraLayerTest()
    {
        UseClientArea(800, 600);
        GameClock::SetFrameSkipCount(0);
    }
    ~CameraLayerTest() override { GameClock::SetFrameSkipCount(0); }

    // "log" collects the agent names the callback "OnCam" is given.
    void LogCameraChanges(Scene* scene)
    {
        StartScripts();
        Run("log = ''\nfunction OnCam(name) log = log .. name .. ' ' end\n");
        scene->AddCameraChangeCallback(String("OnCam"));
    }
    static std::vector<Camera*> Entries(CameraLayer* layer)
    {
        std::vector<Camera*> out;
        for (const WeakPtr<Camera>& entry : layer->mCameras)
            out.push_back(entry.Get());
        return out;
    }
};

TEST_F(CameraLayerTest, PushedCamerasStackOnTheBaseLayer)
{
    Scene* room = ActiveRoom();
    ASSERT_NE(room->GetBaseCameraLayer(), nullptr);
    EXPECT_EQ(room->GetBaseCameraLayer()->GetName(), String("Room"));
    EXPECT_EQ(room->GetBaseCameraLayer()->GetTag(), 0);
    LogCameraChanges(room);
    Camera* a = MakeCamera(room, "CamA");
    Camera* b = MakeCamera(room, "CamB");
    EXPECT_EQ(room->GetActiveCamera().Get(), nullptr);

    room->PushCamera(a);
    room->PushCamera(a);  // already in front: nothing
    room->PushCamera(b);
    EXPECT_EQ(room->GetActiveCamera().Get(), b);
    room->PopCamera(b);
    EXPECT_EQ(room->GetActiveCamera().Get(), a);
    EXPECT_EQ(Global("log"), "CamA CamB CamA ");

    // A, B, A: popping A takes only the front entry.
    room->PushCamera(b);
    room->PushCamera(a);
    CameraLayer* base = room->GetBaseCameraLayer();
    EXPECT_EQ(Entries(base), (std::vector<Camera*>{a, b, a}));
    room->PopCamera(a);
    EXPECT_EQ(Entries(base), (std::vector<Camera*>{b, a}));
    EXPECT_EQ(room->GetActiveCamera().Get(), b);

    // Popping a camera that is not the active one changes nothing that callbacks need to hear.
    Run("log = ''");
    room->PopCamera(a);
    EXPECT_EQ(Global("log"), "");
    room->RemoveCameraEverywhere(b);
    EXPECT_TRUE(Entries(base).empty());
    EXPECT_EQ(room->GetActiveCamera().Get(), nullptr);
}

TEST_F(CameraLayerTest, ALayerOnTopWinsUntilItIsRemoved)
{
    Scene* room = ActiveRoom();
    Camera* a = MakeCamera(room, "CamA");
    Camera* c = MakeCamera(room, "CamC");
    room->PushCamera(a);
    LogCameraChanges(room);
    CameraLayer* chore = room->AddCameraLayer(String("Chore"), 7);
    EXPECT_EQ(room->GetActiveCamera().Get(), a);  // a new layer has no camera
    EXPECT_EQ(Global("log"), "");
    chore->PushCamera(c);
    EXPECT_EQ(room->GetActiveCamera().Get(), c);
    EXPECT_EQ(room->GetBaseCameraLayer()->GetFirstLiveCamera(), a);

    // Another tag, or another name, is another layer.
    room->RemoveCameraLayer(String("Chore"), 8);
    room->RemoveCameraLayer(String("chore"), 7);
    EXPECT_EQ(room->GetCameraLayers().GetCount(), 2);
    EXPECT_EQ(GameClock::FrameSkipCount(), 0);

    room->RemoveCameraLayer(String("Chore"), 7);
    EXPECT_EQ(room->GetCameraLayers().GetCount(), 1);
    EXPECT_EQ(room->GetActiveCamera().Get(), a);
    EXPECT_EQ(Global("log"), "CamC CamA ");
    EXPECT_EQ(GameClock::FrameSkipCount(), 1);
    GameClock::SetFrameSkipCount(0);

    // Removing a layer whose camera is not the active one calls nobody, but still skips a frame.
    CameraLayer* under = room->AddCameraLayer(String("Under"), 1);
    under->PushCamera(c);
    room->AddCameraLayer(String("Over"), 1)->PushCamera(a);
    Run("log = ''");
    room->RemoveCameraLayer(String("Under"), 1);
    EXPECT_EQ(Global("log"), "");
    EXPECT_EQ(GameClock::FrameSkipCount(), 1);
}

TEST_F(CameraLayerTest, ALayerWhoseCameraIsGoneIsPassedOver)
{
    Scene* room = ActiveRoom();
    Camera* a = MakeCamera(room, "CamA");
    Camera* d = MakeCamera(room, "CamD");
    room->PushCamera(a);
    CameraLayer* chore = room->AddCameraLayer(String("Chore"), 1);
    chore->PushCamera(d);
    EXPECT_EQ(room->GetActiveCamera().Get(), d);
    EXPECT_EQ(room->FindAgentInfo("CamD")->mpAgent->GetSceneCamera().Get(), d);

    Ptr<Agent> doomed = d->GetAgent();
    Agent::Destroy(doomed);
    EXPECT_EQ(room->GetActiveCamera().Get(), a);
    EXPECT_EQ(chore->GetEntryCount(), 0);  // the dead entry is pruned
}

TEST_F(CameraLayerTest, TheActiveCameraKeyNamesALayerAndAnAgent)
{
    Scene* room = ActiveRoom();
    Camera* a = MakeCamera(room, "CamA");
    Camera* b = MakeCamera(room, "CamB");
    room->AddAgent(String("Unmade"), mCameraClass);  // an information without an agent
    CameraLayer* base = room->GetBaseCameraLayer();
    CameraLayer* chore = room->AddCameraLayer(String("Chore"), 1);
    const struct {
        const char* mpValue;
        std::vector<Camera*> mBase;
        std::vector<Camera*> mChore;
    } cases[] = {
        {"Room:CamB", {b}, {a}},      // the camera becomes the base layer's only one
        {"Room:Unmade", {b}, {a}},    // an agent not made yet changes nothing
        {"Chore", {b}, {}},           // no ':': layer and agent named alike; no agent "Chore"
        {"Chore:CamB", {b}, {b}},
        {"Room:", {b}, {b}},          // no agent: the base layer is left out
        {":CamA", {b}, {b}},          // no layer: nothing
        {"Room:Nobody", {}, {b}},     // an unknown agent empties the layer
        {"chore:CamA", {}, {b}},      // layer names match exactly
    };
    chore->PushCamera(a);
    base->PushCamera(a);
    for (const auto& c : cases) {
        room->SetActiveCameraKey(String(c.mpValue));
        EXPECT_EQ(Entries(base), c.mBase) << c.mpValue;
        EXPECT_EQ(Entries(chore), c.mChore) << c.mpValue;
    }

    // A layer that already holds just that camera is left alone: nobody is told.
    LogCameraChanges(room);
    room->SetActiveCameraKey(String("Chore:CamB"));
    EXPECT_EQ(Global("log"), "");
    room->SetActiveCameraKey(String("Chore:CamA"));
    EXPECT_EQ(Global("log"), "CamA ");
}

TEST_F(CameraLayerTest, CallbacksRunInOrderAndTheirErrorsAreDropped)
{
    Scene* room = ActiveRoom();
    Camera* a = MakeCamera(room, "CamA");
    StartScripts();
    Run("log = ''\n"
        "function First(name) log = log .. '1:' .. name .. ' ' end\n"
        "function Broken(name) error('no') end\n"
        "function Second(name) log = log .. '2:' .. name .. ' ' end\n");
    for (const char* name : {"First", "", "Broken", "Missing", "Second", "First"})
        room->AddCameraChangeCallback(String(name));
    EXPECT_EQ(room->GetCameraChangeCallbackCount(), 6);
    lua_State* L = ScriptManager::GetLuaState();
    const int top = lua_gettop(L);
    room->PushCamera(a);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(Global("log"), "1:CamA 2:CamA 1:CamA ");

    // A camera without an agent tells nobody.
    Run("log = ''");
    auto* bare = new Camera();
    room->PushCamera(bare);
    EXPECT_EQ(room->GetActiveCamera().Get(), bare);
    EXPECT_EQ(Global("log"), "");
    room->PopCamera(bare);
    EXPECT_EQ(Global("log"), "1:CamA 2:CamA 1:CamA ");
    delete bare;

    // Removal forgets the callbacks.
    room->Remove();
    EXPECT_EQ(room->GetCameraChangeCallbackCount(), 0);
}

// A callback failing inside an engine function (which then never leaves its removal walk) leaves
// later removal requests served at once.
TEST_F(CameraLayerTest, ACallbackFailingInsideAnEngineFunctionLeavesNoRemovalWalkOpen)
{
    Scene* room = ActiveRoom();
    Camera* a = MakeCamera(room, "CamA");
    StartScripts();
    Run("function Failing(name) VectorSet(7, 1, 2, 3) end\n");
    room->AddCameraChangeCallback(String("Failing"));
    const int depth = DeferredRemovals::GetDepth();
    room->PushCamera(a);
    EXPECT_EQ(DeferredRemovals::GetDepth(), depth);
}

TEST_F(CameraLayerTest, AnInactiveSceneHasNoLayerToWorkOn)
{
    Scene* hall = MakeScene("Hall");
    auto* camera = new Camera();
    EXPECT_EQ(hall->GetBaseCameraLayer(), nullptr);
    hall->PushCamera(camera);
    hall->SetCamera(camera);
    hall->PopCamera(camera);
    hall->RemoveCameraEverywhere(camera);
    hall->SetActiveCameraKey(String("Hall:Cam"));
    hall->RemoveCameraLayer(String("Hall"), 0);
    EXPECT_EQ(hall->GetActiveCamera().Get(), nullptr);
    EXPECT_EQ(GameClock::FrameSkipCount(), 0);
    delete camera;

    // Activated, it has its base layer; removed, none again.
    hall->Activate();
    EXPECT_EQ(hall->GetCameraLayers().GetCount(), 1);
    hall->Remove();
    EXPECT_EQ(hall->GetCameraLayers().GetCount(), 0);
}

} // namespace
} // namespace scenetest
