#include "SceneFixture.h"

#include "render/lists/RenderScenePass.h"
#include "scene/RenderObjectInterface.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scenetest {
namespace {

// Every call the scene and the renderer walking it make of its objects, in one log.
std::vector<std::string>& Log()
{
    static std::vector<std::string> sLog;
    return sLog;
}

class RecordingObject : public RenderObjectInterface {
public:
    RecordingObject(Scene* scene, Agent* agent, int32_t layer, const char* tag)
        : RenderObjectInterface(scene, agent, layer), mTag(tag)
    {
    }
    void Prepare() override { Log().push_back("prepare " + mTag); }
    void Render(int32_t pass) override { Log().push_back("render " + mTag + " " + std::to_string(pass)); }
    std::string mTag;
};

class SceneRenderPassTest : public SceneFixture {
protected:
    SceneRenderPassTest()
    {
        Log().clear();
    }
    static std::vector<std::string> Tags(const Scene& scene)
    {
        std::vector<std::string> tags;
        for (RenderObjectInterface* o = scene.GetRenderObjects().GetHead(); o != nullptr;
             o = LinkedList<RenderObjectInterface, 0>::Next(o))
            tags.push_back(static_cast<RecordingObject*>(o)->mTag);
        return tags;
    }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(Log());
        return log;
    }
};

using Calls = std::vector<std::string>;

TEST_F(SceneRenderPassTest, ObjectsLieByLayerAndEqualLayersKeepTheirOrder)
{
    Scene* scene = MakeScene("Room");
    RecordingObject a(scene, nullptr, 2, "a"), b(scene, nullptr, 0, "b"), c(scene, nullptr, 2, "c"),
        d(scene, nullptr, 1, "d");
    EXPECT_EQ(Tags(*scene), (Calls{"b", "d", "a", "c"}));
    b.SetRenderLayer(2);  // leaves and joins after the equals
    EXPECT_EQ(Tags(*scene), (Calls{"d", "a", "c", "b"}));
    a.SetRenderLayer(2);  // the same layer: it keeps its place ahead of its equals
    EXPECT_EQ(Tags(*scene), (Calls{"d", "a", "c", "b"}));
    {
        RecordingObject e(scene, nullptr, -5, "e");
        EXPECT_EQ(Tags(*scene), (Calls{"e", "d", "a", "c", "b"}));
    }
    EXPECT_EQ(Tags(*scene), (Calls{"d", "a", "c", "b"}));
    RecordingObject loose(nullptr, nullptr, 0, "loose");  // no scene: nothing to join
    loose.SetRenderLayer(3);
    EXPECT_EQ(loose.mRenderLayer, 3);
}

// Many objects made, moved between layers and destroyed in a mixed order lie as a list kept by
// walking from its head would put them: each after every object of its layer and the layers
// below, including after the last of a layer was removed or a layer emptied.
TEST_F(SceneRenderPassTest, ManyObjectsMadeMovedAndDestroyedKeepTheLayerOrder)
{
    Scene* scene = MakeScene("Room");
    std::vector<std::unique_ptr<RecordingObject>> objects;
    std::vector<std::pair<int32_t, std::string>> expected;  // layer and tag, in list order
    const auto add = [&](int32_t layer, const std::string& tag) {
        auto place = expected.begin();
        while (place != expected.end() && place->first <= layer)
            ++place;
        expected.insert(place, {layer, tag});
    };
    const auto remove = [&](const std::string& tag) {
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            if (it->second == tag) {
                expected.erase(it);
                return;
            }
        }
    };
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    int made = 0;
    for (int step = 0; step < 600; ++step) {
        const uint32_t what = objects.empty() ? 0 : next(4);
        if (what <= 1) {
            const int32_t layer = int32_t(next(5)) - 2;
            const std::string tag = "o" + std::to_string(made++);
            objects.push_back(std::make_unique<RecordingObject>(scene, nullptr, layer, tag.c_str()));
            add(layer, tag);
        } else if (what == 2) {
            const size_t index = next(uint32_t(objects.size()));
            remove(objects[index]->mTag);
            objects.erase(objects.begin() + long(index));
        } else {
            RecordingObject& object = *objects[next(uint32_t(objects.size()))];
            const int32_t layer = int32_t(next(5)) - 2;
            if (layer != object.mRenderLayer) {
                remove(object.mTag);
                add(layer, object.mTag);
            }
            object.SetRenderLayer(layer);
        }
        std::vector<std::string> tags;
        for (const auto& entry : expected)
            tags.push_back(entry.second);
        ASSERT_EQ(Tags(*scene), tags) << "step " << step;
    }
}

// The layer is a described member, so it can be written without SetRenderLayer while the object
// is listed; the object still leaves its scene cleanly and later objects find their places.
TEST_F(SceneRenderPassTest, AnObjectWhoseLayerWasWrittenWhileListedLeavesCleanly)
{
    Scene* scene = MakeScene("Room");
    auto written = std::make_unique<RecordingObject>(scene, nullptr, 1, "written");
    written->mRenderLayer = 4;
    written.reset();
    RecordingObject b(scene, nullptr, 1, "b"), c(scene, nullptr, 4, "c"), d(scene, nullptr, 1, "d");
    EXPECT_EQ(Tags(*scene), (Calls{"b", "d", "c"}));
}

TEST_F(SceneRenderPassTest, ObjectsArePreparedOnceInTheLifeOfTheScene)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* scene = MakeScene("Room");
    Ptr<Agent> ghost = scene->CreateAgent(String("Ghost"), prop, kOrigin, kIdentity, false);
    ghost->SetHidden(true);
    RecordingObject seen(scene, nullptr, 0, "seen"), hidden(scene, ghost.Get(), 0, "hidden");
    scene->PrepareRenderObjects();
    scene->PrepareRenderObjects();
    RecordingObject late(scene, nullptr, 0, "late");
    RenderScenePass(*scene, false, 0);
    EXPECT_EQ(TakeLog(), (Calls{"prepare seen", "render seen 0", "render late 0", "render seen 1",
                                "render late 1"}));
    EXPECT_EQ(Tags(*scene), (Calls{"seen", "hidden", "late"}));  // hidden, not unlinked
}

TEST_F(SceneRenderPassTest, EachPassCallsItsObjectsAndFlushes)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* scene = MakeScene("Room");
    Ptr<Agent> chair = scene->CreateAgent(String("Chair"), prop, kOrigin, kIdentity, false);
    Ptr<Agent> ghost = scene->CreateAgent(String("Ghost"), prop, kOrigin, kIdentity, false);
    Ptr<Agent> lamp = scene->CreateAgent(String("Lamp"), prop, kOrigin, kIdentity, false);
    ghost->SetHidden(true);
    RecordingObject two(scene, chair.Get(), 2, "chair"), zero(scene, ghost.Get(), 0, "ghost"),
        one(scene, nullptr, 1, "free");
    scene->PrepareRenderObjects();
    TakeLog();
    struct Case {
        bool mbSubPass;
        int32_t mPass;
        // Each walk's object pass and the render list flushed after it.
        std::vector<std::pair<int32_t, int32_t>> mSteps;
        bool mbSelectionExtents;
        Calls mCalls;
    };
    const Case cases[] = {
        // The colour pass draws layers 0 and 1 whatever it is asked.
        {false, 0, {{0, 0}, {1, 1}}, false, {"render free 0", "render chair 0", "render free 1", "render chair 1"}},
        {false, 9, {{0, 0}, {1, 1}}, false, {"render free 0", "render chair 0", "render free 1", "render chair 1"}},
        {true, 3, {{5, 0}, {4, 1}}, false, {"render free 5", "render chair 5", "render free 4", "render chair 4"}},
        // The pre-Z pass flushes the opaque list.
        {true, 6, {{6, 0}}, false, {"render free 6", "render chair 6"}},
        {true, 2, {{2, 2}}, false, {"render free 2", "render chair 2"}},
        {true, 5, {{5, 5}}, false, {"render free 5", "render chair 5"}},
        // The selection pass draws agents' extents, not objects, and flushes nothing.
        {true, 7, {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mbSubPass) + " " + std::to_string(c.mPass));
        const ScenePass drawn = scene->RenderPass(c.mbSubPass, c.mPass);
        std::vector<std::pair<int32_t, int32_t>> steps;
        for (int32_t i = 0; i < drawn.mStepCount; ++i)
            steps.emplace_back(drawn.mSteps[i].mObjectPass, drawn.mSteps[i].mFlushList);
        EXPECT_EQ(steps, c.mSteps);
        EXPECT_EQ(drawn.mbSelectionExtents, c.mbSelectionExtents);
        EXPECT_EQ(TakeLog(), Calls{});  // the scene only says what to draw
        RenderScenePass(*scene, c.mbSubPass, c.mPass);
        EXPECT_EQ(TakeLog(), c.mCalls);
    }
}

TEST_F(SceneRenderPassTest, ScenesOutsideThePriorityWindowOrHiddenAreNotDrawn)
{
    struct Case {
        int32_t mPriority;
        bool mbHidden;
        bool mbDrawn;
    };
    const Case cases[] = {{10000, false, true},  {-10000, false, true}, {10001, false, false},
                          {-10001, false, false}, {0, true, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mPriority);
        Scene* scene = MakeScene("Room" + std::to_string(n++), c.mPriority);
        RecordingObject object(scene, nullptr, 0, "o");
        scene->Activate();
        scene->SetHidden(c.mbHidden);
        EXPECT_EQ(scene->RenderPass(true, 6).IsDrawn(), c.mbDrawn);
        RenderScenePass(*scene, true, 6);
        const Calls drawn = TakeLog();
        EXPECT_EQ(!drawn.empty(), c.mbDrawn);
        // The frame's preparation still reaches every scene that is not hidden.
        Scene::PrepareVisibleScenes();
        EXPECT_EQ(scene->mbRenderObjectsPrepared, c.mbDrawn || !c.mbHidden);
        TakeLog();
        scene->Remove();
    }
}

} // namespace
} // namespace scenetest

TEST(RenderObjectGlobalProps, OneSetForTheWholeProcess)
{
    const Handle<PropertySet> first = RenderObjectInterface::GetGlobalProps();
    const Handle<PropertySet> second = RenderObjectInterface::GetGlobalProps();
    ASSERT_NE(first.GetObject(), nullptr);
    EXPECT_EQ(first.GetObject(), second.GetObject());
}
