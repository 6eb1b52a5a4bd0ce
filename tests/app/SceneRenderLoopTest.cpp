// The scene loops of the frame's drawing step in the order they take their steps; and the scene
// steps of the frame. What the after effects draw is shown by the AfterEffectsWiring pictures.
#include "EngineFixture.h"
#include "app/window/SceneRenderLoop.h"
#include "app/StepProbe.h"
#include "render/aftereffects/FullScreenEffect.h"
#include "render/lists/RenderList.h"
#include "render/objects/RenderObject_Mesh.h"
#include "render/text/RenderObject_Text.h"
#include "scene/RenderObjectInterface.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <functional>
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

// Draws with its own device calls, as a text object does: its passes go through the renderer's
// queue with the new rendering system, each flush drawing what the pass queued.
class SelfDrawn : public RenderObjectInterface {
public:
    SelfDrawn(Scene* scene, const char* tag, int32_t layer) : RenderObjectInterface(scene, nullptr, layer), mTag(tag) {}
    void Draw(int32_t pass) override { Log().push_back(mTag + " draws " + std::to_string(pass)); }
    std::string mTag;
};

// The started engine on the recording device; the loops' steps reach the log through the step
// probe, the scenes' passes through their render objects.
class SceneRenderLoopTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_NE(RenderDevice::GetDevice(), nullptr);
        Log().clear();
        StepProbe::SetForTest([](const char* step) { Log().push_back(step); });
    }
    void TearDown() override
    {
        StepProbe::SetForTest(nullptr);
        SetAfterEffectFlag(kAfterEffectGlow, false);
        SetSelectDimAmount(0.0f);
        Scene::RemoveAll();
        for (Scene* scene : mScenes)
            GetMetaClassDescription<Scene>()->Delete(scene);
        mObjects.clear();
        EngineFixture::TearDown();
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
    Calls Take()
    {
        Calls calls;
        calls.swap(Log());
        return calls;
    }

    std::vector<Scene*> mScenes;
    std::vector<std::unique_ptr<Tagged>> mObjects;
};

TEST_F(SceneRenderLoopTest, EveryVisibleSceneIsDrawnInItsOwnDeviceScene)
{
    Add("B", 2, false);
    Add("A", 1, false);
    Add("H", 3, false)->SetHidden(true);
    SceneRenderLoop::RenderSceneList();
    const Calls scene = {"BeginScene", "X pass 6", "X pass 0", "EndScene", "ClearDepth"};
    Calls expected;
    for (const char* name : {"A", "B"}) {
        for (std::string call : scene)
            expected.push_back(call[0] == 'X' ? name + call.substr(1) : call);
    }
    EXPECT_EQ(Take(), expected);

    // A scene whose device scene does not begin (one is under way) is skipped whole.
    ASSERT_TRUE(RenderDevice::BeginScene());
    SceneRenderLoop::RenderSceneList();
    RenderDevice::EndScene();
    EXPECT_EQ(Take(), (Calls{"BeginScene", "BeginScene"}));
}

TEST_F(SceneRenderLoopTest, WithoutAfterEffectScenesOnlyTheColourPassRuns)
{
    SetAfterEffectFlag(kAfterEffectGlow, true);
    Add("A", 1, false);
    Add("B", 2, false);
    SceneRenderLoop::RenderSceneListWithAfterEffects();
    EXPECT_EQ(Take(), (Calls{"ClearWidescreenBars", "BeginScene", "A pass 0", "EndScene", "ClearDepth", "BeginScene",
                             "B pass 0", "EndScene", "ClearDepth"}));
}

TEST_F(SceneRenderLoopTest, AfterEffectScenesDrawThroughTheTargetsAndTheOthersOnTop)
{
    struct Case {
        const char* mpWhat;
        bool mbGlow;
        float mDim;
        Calls mScene;  // the after-effect scene's part
        int mPasses;   // the full-screen passes of the effect queued
    };
    const Case cases[] = {
        {"glow", true, 0.0f,
         {"BeginScene", "A pass 6", "MarkSceneFocus", "A pass 0", "ClearSceneFocus", "PushRenderTarget",
          "BeginGlowTarget", "A pass 5", "A pass 4", "A pass 2", "PopSceneSourceTarget", "EndScene", "ClearDepth"},
         1},
        {"dim selection", true, 0.5f,
         {"BeginScene", "A pass 6", "MarkSceneFocus", "A pass 0", "ClearSceneFocus", "PushRenderTarget",
          "BeginGlowTarget", "PopSceneSourceTarget", "EndScene", "ClearDepth"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpWhat);
        SetAfterEffectFlag(kAfterEffectGlow, c.mbGlow);
        SetSelectDimAmount(c.mDim);
        Add("A", 1, true);
        Add("B", 0, false);  // lower priority, yet drawn last
        SceneRenderLoop::RenderSceneListWithAfterEffects();
        Calls expected = {"QueueSceneAfterEffects", "BeginAfterEffectFrame", "BuildAfterEffectTrees"};
        expected.insert(expected.end(), c.mScene.begin(), c.mScene.end());
        expected.insert(expected.end(), {"EndSceneTarget", "BeginScene"});
        for (int i = 0; i < c.mPasses; ++i)
            expected.push_back("RenderAfterEffectTree");
        for (const char* call : {"EndScene", "EndAfterEffectFrame", "ClearWidescreenBars", "BeginScene", "B pass 0",
                                 "EndScene", "ClearDepth"})
            expected.push_back(call);
        EXPECT_EQ(Take(), expected);
        Scene::RemoveAll();
    }
}

TEST_F(SceneRenderLoopTest, TheFramesSceneStepsRemoveAndPrepareScenes)
{
    Scene* hall = Add("Hall", 0, false);
    Scene* yard = Add("Yard", 1, false);
    Scene::RequestRemove(String("hall"));
    Scene::UpdateAll();
    EXPECT_FALSE(hall->IsActive());
    Scene::PrepareVisibleScenes();
    EXPECT_TRUE(yard->mbRenderObjectsPrepared);
    Scene::RemoveAll();
}

TEST_F(SceneRenderLoopTest, EachSceneDrawsItsObjectsInLayerOrderThroughTheQueue)
{
    ASSERT_TRUE(RenderDevice::UseNewRenderingSystem());
    Scene* scene = Add("A", 1, false);
    SelfDrawn front(scene, "front", 1);
    SelfDrawn back(scene, "back", 0);
    SceneRenderLoop::RenderSceneList();
    // Each pass queues every object and a flush draws them in layer order with the flushed list's
    // number (the pre-pass 6 flushes list 0), beside the scene's own recording object ("A").
    const Calls drawn = {"BeginScene",     "A pass 6",      "back draws 0",  "front draws 0",
                         "A pass 0",       "back draws 0",  "front draws 0", "back draws 1",
                         "front draws 1",  "EndScene",      "ClearDepth"};
    EXPECT_EQ(Take(), drawn);
    EXPECT_EQ(RenderList::GetQueuedCount(), 0u);
}

// A render object of any class (the renderer's own, or one the renderer knows nothing of),
// destroyed with an item queued for it and before the flush, takes that item back.
TEST_F(SceneRenderLoopTest, AnObjectDestroyedWhileQueuedLeavesNoItemBehind)
{
    ASSERT_TRUE(RenderDevice::UseNewRenderingSystem());
    Scene* scene = Add("A", 1, false);
    struct Case {
        const char* mpClass;
        std::function<RenderObjectInterface*()> mMake;
    };
    const Case cases[] = {
        {"a class outside the renderer", [scene] { return new SelfDrawn(scene, "doomed", 0); }},
        {"RenderObject_Mesh", [scene] { return new RenderObject_Mesh(scene, nullptr); }},
        {"RenderObject_Text", [scene] { return new RenderObject_Text(scene); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpClass);
        RenderObjectInterface* doomed = c.mMake();
        const RenderObjectInterface* gone = doomed;
        // Two items, as a mesh queues one per triangle set.
        RenderList::RenderObject(*doomed, 0);
        RenderList::RenderObject(*doomed, 0);
        ASSERT_EQ(RenderList::GetQueuedCount(), 2u);
        delete doomed;  // through the base, as an agent module goes
        int pointingAtIt = 0;
        RenderItemPool::ForEachItem([&](const RenderList::Item& item) {
            if (item.mGuard != RenderItemPool::kGuardWord && item.mObject.Get() == gone)
                ++pointingAtIt;
        });
        // An item left pointing at it would be drawn through freed memory by the flush.
        ASSERT_EQ(pointingAtIt, 0);
        RenderList::Flush(0);
        EXPECT_EQ(RenderList::GetQueuedCount(), 0u);
    }
    EXPECT_EQ(Take(), Calls{});
}

// An object that renders as the base does asks to be drawn as itself: the renderer walking the
// scene queues it then; outside a walk, its render alone queues nothing.
TEST_F(SceneRenderLoopTest, AnObjectRenderingAsTheBaseIsQueuedByTheWalkThatAskedIt)
{
    ASSERT_TRUE(RenderDevice::UseNewRenderingSystem());
    Scene* scene = Add("A", 1, false);
    SelfDrawn plain(scene, "plain", 0);
    plain.Render(0);
    EXPECT_EQ(RenderList::GetQueuedCount(), 0u);
    EXPECT_TRUE(plain.TakeSelfDrawRequest());
    EXPECT_FALSE(plain.TakeSelfDrawRequest());
    RenderList::RenderPass(plain, 0);
    EXPECT_EQ(RenderList::GetQueuedCount(), 1u);
    EXPECT_FALSE(plain.TakeSelfDrawRequest());
    RenderList::Flush(0);
    EXPECT_EQ(Take(), Calls{"plain draws 0"});
}

} // namespace
