// The chore and exchange nodes at run time: the chore node's fade, loop and stop, and the
// exchange's count line and its finishing without a chore.
#include "DlgRunFixtures.h"

#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph_runtime/DlgChoreNodeInstances.h"

#include <string>

namespace {

using namespace dlgtest;

class DlgChoreNodeInstancesTest : public DlgRunTest {
protected:
    DlgChoreNodeInstancesTest() { GetDlgGraphSeams().mpCreateNodeInstance = nullptr; }
    ~DlgChoreNodeInstancesTest() override { PlaybackController::KillAll(); }

    // A chore of the cache, one second long: done in the fifth frame of 0.6 s (the first only
    // starts the clock, the fourth reaches the end, the fifth completes).
    Handle<Chore> MakeChore(const char* name, bool backgroundFade)
    {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        chore->SetLength(1.0f);
        chore->mbChoreBackgroundFade = backgroundFade;
        return Handle<Chore>(mCache->AddCachedObject(String(name), chore));
    }
    Ptr<DlgNodeInstance> Make(DlgNode* node, int mode = DlgContext::eModeRun)
    {
        Ptr<DlgContext> context = NewContext();
        context->mExecutionMode = mode;
        return Ptr<DlgNodeInstance>(node->CreateInstance(context.Get()));
    }
    int CountLines(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : Lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
};

TEST_F(DlgChoreNodeInstancesTest, ChoreNodeFadesLoopsAndStops)
{
    struct Case {
        const char* name;
        bool fade;
        bool looping;
    };
    const Case cases[] = {{"plain", false, false}, {"faded in", true, false}, {"looping", false, true}};
    uint64_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* node = Add<DlgNodeChore>(++id);
        node->mChore = MakeChore((std::string(c.name) + ".chore").c_str(), c.fade);
        node->mPriority = 42;
        node->mLooping = c.looping;
        Ptr<DlgNodeInstance> instance = Make(node);
        ASSERT_EQ(instance->Update(), 2);
        auto* chore = dynamic_cast<DlgNodeInstanceChore*>(instance.Get());
        ASSERT_NE(chore, nullptr);
        Ptr<PlaybackController> controller = chore->mpController;
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->mPriority, 42);
        EXPECT_EQ(controller->HasAny(PlaybackController::eFadingIn), c.fade);
        EXPECT_EQ(controller->HasAny(PlaybackController::eLooping), c.looping);
        for (int frame = 0; frame < 5; ++frame)
            PlaybackController::UpdateAll(0.6f, 0.6f);
        if (c.looping) {
            EXPECT_EQ(instance->Update(), 2) << "a looping chore plays until stopped";
            instance->mbStopRequested = true;
            EXPECT_EQ(instance->Update(), 4);
            EXPECT_FALSE(controller->IsActive());
        } else {
            EXPECT_EQ(instance->Update(), 3);
        }
        EXPECT_EQ(chore->mpController, nullptr);
        EXPECT_EQ(instance->Update(), instance->GetRunState());
    }
    // No chore to play: finished at once.
    EXPECT_EQ(Make(Add<DlgNodeChore>(99))->Update(), 3);
}

TEST_F(DlgChoreNodeInstancesTest, ExchangeCountsItsRunsAndFinishesWithoutAChore)
{
    auto* node = Add<DlgNodeExchange>(5);
    EXPECT_EQ(Make(node)->Update(), 3);
    EXPECT_EQ(CountLines("Number of executions: 1"), 1);
    EXPECT_EQ(Make(node)->Update(), 3);
    EXPECT_EQ(CountLines("Number of executions: 2"), 1);
    for (int mode : {DlgContext::eModePassThrough, DlgContext::eModePassThroughRecord})
        EXPECT_EQ(Make(node, mode)->Update(), 3);
    EXPECT_EQ(CountLines("Number of executions"), 2) << "nothing printed outside a real run";

    // Its own chore plays at the exchange priority, not looping, and finishes after it is done.
    node->mhChore = MakeChore("exchange.chore", true);
    Ptr<DlgNodeInstance> instance = Make(node);
    ASSERT_EQ(instance->Update(), 2);
    Ptr<PlaybackController> controller = dynamic_cast<DlgNodeInstanceExchange*>(instance.Get())->mpController;
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->mPriority, 9900);
    EXPECT_FALSE(controller->HasAny(PlaybackController::eLooping | PlaybackController::eFadingIn));
    for (int frame = 0; frame < 5; ++frame)
        PlaybackController::UpdateAll(0.6f, 0.6f);
    EXPECT_EQ(instance->Update(), 3);
    EXPECT_EQ(instance->Update(), 3);
}

} // namespace
