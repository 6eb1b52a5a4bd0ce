// The scene loops of the frame's drawing step, watched through the device's, the renderer's and
// the after effects' seams; and the scene steps the engine's seams run by default.
#include "app/EngineSeams.h"
#include "app/SceneRenderLoop.h"
#include "foundation/ConsoleCapture.h"
#include "render/ScenePassRenderer.h"
#include "scene/RenderObjectInterface.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

Calls& Log()
{
    static Calls sLog;
    return sLog;
}

// Draws only in the colour pass's first layer, so that each scene shows once per pass kind.
class Tagged : public RenderObjectInterface {
public:
    Tagged(Scene* scene, const char* tag) : RenderObjectInterface(scene, nullptr, 0), mTag(tag) {}
    void Render(int32_t pass) override
    {
        if (pass != 1)
            Log().push_back(mTag + " pass " + std::to_string(pass));
    }
    std::string mTag;
};

class SceneRenderLoopTest : public ::testing::Test {
protected:
    SceneRenderLoopTest()
    {
        ResetEngineSeams();
        ResetAfterEffectsSeams();
        Log().clear();
        RenderSeams& r = RenderSeams::Get();
        r.BeginScene = [this] {
            Log().push_back("begin");
            return mbBeginSucceeds;
        };
        r.EndScene = [] { Log().push_back("end"); };
        r.ClearDepth = [] { Log().push_back("clear depth"); };
        r.ClearTarget = [](const Color& c) { Log().push_back("clear " + std::to_string(int(c.g * 10))); };
        r.ClearLetterbox = [] { Log().push_back("letterbox"); };
        r.GetMultisampleLevel = [this] { return mMultisample; };
        ScenePassRenderer::Get().DrawQueuedPrimitives = [] { Log().push_back("primitives"); };
    }
    ~SceneRenderLoopTest() override
    {
        Scene::RemoveAll();
        for (Scene* scene : mScenes)
            GetMetaClassDescription<Scene>()->Delete(scene);
        ScenePassRenderer::Reset();
        ResetAfterEffectsSeams();
        ResetEngineSeams();
    }
    Scene* Add(const char* name, int32_t priority, bool afterEffects)
    {
        auto* scene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        scene->SetName(String(name));
        scene->SetRenderPriority(priority);
        scene->mbAfterEffectEnabled = afterEffects;
        scene->mGlowClearColor = Color(0.0f, float(priority) / 10.0f, 0.0f, 1.0f);
        scene->Activate();
        mScenes.push_back(scene);
        mObjects.emplace_back(std::make_unique<Tagged>(scene, name));
        return scene;
    }
    // The after effects answer as asked and log their calls.
    void EnableAfterEffects(bool glow, bool dim, int32_t passes)
    {
        AfterEffectsSeams& fx = AfterEffectsSeams::Get();
        fx.QueueSceneEffects = [this](Scene& s) {
            Log().push_back("queue " + std::string(s.GetName().c_str()));
            mbQueued = true;
        };
        fx.HasQueuedEffects = [this] { return mbQueued; };
        fx.IsEnabled = [glow, dim](uint32_t flag) { return (flag == 2 && glow) || (flag == 4 && dim); };
        fx.BeginFrame = [](bool q, bool m) {
            Log().push_back("fx begin " + std::to_string(q) + std::to_string(m));
            return true;
        };
        fx.BuildPasses = [] {
            Log().push_back("fx build");
            return true;
        };
        fx.GetPassCount = [passes] { return passes; };
        fx.CopyBackBufferTo = [](int32_t t) { Log().push_back("copy to " + std::to_string(t)); };
        fx.PushTarget = [] { Log().push_back("push"); };
        fx.PopTarget = [] { Log().push_back("pop"); };
        fx.BeginTarget = [](int32_t t, const Color& c) {
            Log().push_back("target " + std::to_string(t) + " clear " + std::to_string(int(c.g * 10)));
        };
        fx.MarkTargetUsed = [](int32_t t) { Log().push_back("used " + std::to_string(t)); };
        fx.MarkSceneFocus = [](Scene* s) {
            Log().push_back(s ? "focus " + std::string(s->GetName().c_str()) : "no focus");
        };
        fx.EndSceneDrawing = [](bool, bool) { Log().push_back("fx end scenes"); };
        fx.RunPass = [](int32_t i, bool last) { Log().push_back("run " + std::to_string(i) + (last ? " last" : "")); };
        fx.FlipTargets = [] { Log().push_back("flip"); };
        fx.ReleaseFrameTargets = [] { Log().push_back("release"); };
        fx.EndFrame = [] { Log().push_back("fx end frame"); };
    }
    Calls Take()
    {
        Calls calls;
        calls.swap(Log());
        return calls;
    }

    ConsoleCapture mQuiet;
    std::vector<Scene*> mScenes;
    std::vector<std::unique_ptr<Tagged>> mObjects;
    bool mbBeginSucceeds = true;
    bool mbQueued = false;
    int mMultisample = 0;
};

TEST_F(SceneRenderLoopTest, EveryVisibleSceneIsDrawnInItsOwnDeviceScene)
{
    Add("B", 2, false);
    Add("A", 1, false);
    Add("H", 3, false)->SetHidden(true);
    SceneRenderLoop::RenderSceneList();
    const Calls scene = {"begin", "X pass 6", "X pass 0", "primitives", "end", "clear depth"};
    Calls expected;
    for (const char* name : {"A", "B"}) {
        for (std::string call : scene)
            expected.push_back(call[0] == 'X' ? name + call.substr(1) : call);
    }
    EXPECT_EQ(Take(), expected);

    // A scene whose device scene does not begin is skipped whole.
    mbBeginSucceeds = false;
    SceneRenderLoop::RenderSceneList();
    EXPECT_EQ(Take(), (Calls{"begin", "begin"}));
}

TEST_F(SceneRenderLoopTest, WithoutAfterEffectScenesOnlyTheColourPassRuns)
{
    EnableAfterEffects(true, false, 2);
    Add("A", 1, false);
    Add("B", 2, false);
    SceneRenderLoop::RenderSceneListWithAfterEffects();
    EXPECT_EQ(Take(), (Calls{"letterbox", "begin", "A pass 0", "primitives", "end", "clear depth", "begin", "B pass 0",
                             "primitives", "end", "clear depth"}));
}

TEST_F(SceneRenderLoopTest, AfterEffectScenesDrawThroughTheTargetsAndTheOthersOnTop)
{
    struct Case {
        const char* mpWhat;
        bool mbGlow, mbDim;
        int mMultisample;
        Calls mScene;  // the after-effect scene's part
    };
    const Case cases[] = {
        {"glow", true, false, 0,
         {"begin", "A pass 6", "focus A", "A pass 0", "no focus", "push", "target 6 clear 1", "A pass 5", "A pass 4",
          "A pass 2", "used 6", "pop", "primitives", "end", "clear depth"}},
        {"dim selection", true, true, 0,
         {"begin", "A pass 6", "focus A", "A pass 0", "no focus", "push", "target 6 clear 1", "used 6", "pop",
          "primitives", "end", "clear depth"}},
        {"multisampled", false, false, 4,
         {"begin", "A pass 6", "focus A", "A pass 0", "no focus", "copy to 0", "clear 1", "used 6", "copy to 6",
          "primitives", "end", "clear depth"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpWhat);
        EnableAfterEffects(c.mbGlow, c.mbDim, 2);
        mbQueued = false;
        mMultisample = c.mMultisample;
        Add("A", 1, true);
        Add("B", 0, false);  // lower priority, yet drawn last
        SceneRenderLoop::RenderSceneListWithAfterEffects();
        Calls expected = {"queue A", std::string("fx begin 1") + (c.mMultisample ? "1" : "0"), "fx build"};
        expected.insert(expected.end(), c.mScene.begin(), c.mScene.end());
        for (const char* call : {"fx end scenes", "begin", "run 0", "flip", "run 1 last", "flip", "end", "release",
                                 "fx end frame", "letterbox", "begin", "B pass 0", "primitives", "end", "clear depth"})
            expected.push_back(call);
        EXPECT_EQ(Take(), expected);
        Scene::RemoveAll();
    }
}

TEST_F(SceneRenderLoopTest, TheEnginesSeamsRunTheSceneSteps)
{
    ResetEngineSeams();
    Scene* hall = Add("Hall", 0, false);
    Scene* yard = Add("Yard", 1, false);
    Scene::RequestRemove(String("hall"));
    FrameSeams::Get().UpdateScenes();
    EXPECT_FALSE(hall->IsActive());
    FrameSeams::Get().PrepareVisibleScenes();
    EXPECT_TRUE(yard->mbRenderObjectsPrepared);

    Scene::RequestOpen(String("hall.scene"), String());
    ShutdownSeams::Get().RemoveAllScenes();
    EXPECT_EQ(Scene::GetSceneList().GetCount(), 0);
    EXPECT_TRUE(Scene::GetPendingOpenName().Empty());
}

} // namespace
