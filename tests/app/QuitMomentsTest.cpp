// A quit asked from outside (SIGTERM) at each moment of a run: every step of the start-up, and the
// frame's steps while a script thread, a conversion and sounds run beside it. The run ends through
// its shut-down with exit code 0, and nothing of the start or the frame after the moment runs: no
// later step, no line of the game's scripts. The start-up's steps are those a run without a quit
// reports, so that a step added later is covered as well.
#include "EngineFixture.h"

#include "image/ImageFile.h"
#include "os/QuitSignals.h"
#include "script/ScriptInterrupt.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The shut-down's first and last reported steps.
constexpr const char* kShutdownFirst = "RemoveAllScenes";
constexpr const char* kShutdownLast = "ReleaseGlobalArchives";
// The step after which the start-up is over and the frames begin.
constexpr const char* kLastStartStep = "DlgGraphServices::InitializeDlgManager";

// The frame's own steps, in their order (the drawing's inner steps are part of RenderFrame).
const std::vector<std::string> kFrameSteps = {
    "PendingSystemMessages::RunAll", "TextureConvertQueue::HandOver", "ObjCacheMgr::ManageMemory",
    "HandleObjectInfo::FreeUnreferencedEntries", "PlaybackController::UpdateAll", "UpdateAudio",
    "InputMapper::ProcessFrame", "Scene::UpdateAll", "Agent::SetupPendingAgents",
    "SaveGameRestore::ProcessPendingRestore", "ScriptFrame::Update", "DialogManager::Update",
    "ChoreInst::UpdateAll", "AnimationManager::UpdateAll", "NavCam::UpdateAll", "Mover::UpdateAll",
    "Trigger::UpdateAll", "Periodic::CallAll", "MoviePlayer::UpdateAll", "WalkAnimator::UpdateAll",
    "Scene::PrepareVisibleScenes", "RenderFrame"};

class QuitMomentsTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped())
            return;
        // No forced end in a test process: the shut-down is what is looked at.
        ASSERT_TRUE(os::InstallQuitSignals(ScriptInterrupt::Raise, {1L << 40, 1L << 40, 1500}));
        WritePicture(game.Path() + "/Pack/default/moment.png");
        // Work beside the frame from the first frame on: a conversion, a sound, a thread that says
        // each frame it runs.
        game.Write("Pack/default/_boot.lua",
                   "print('boot: ran')\n"
                   "TextureConvert([[" + game.Path() + "/Pack/default/moment.png]], 'moment-out.png')\n"
                   "ThreadStart(function() local n = 0 while true do n = n + 1 print('boot: frame ' .. n) "
                   "Yield() end end)\n");
    }
    void TearDown() override
    {
        os::RemoveQuitSignals();
        ScriptInterrupt::Lower();
        EngineFixture::TearDown();
    }
    static void WritePicture(const std::string& path)
    {
        image::Image picture;
        picture.Allocate(gfx::Format::kX8R8G8B8, 64, 32);
        for (size_t i = 0; i < picture.mPixels.size(); ++i)
            picture.mPixels[i] = uint8_t(i * 13);
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(image::WriteImage(image::FileKind::kPng, picture.View(), png, error));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }

    // Runs the game, raising SIGTERM just as the `nth` report of `moment` is made (the step then
    // runs); gives every step reported, and where the quit came (-1: never).
    int RunQuittingAt(const std::string& moment, int nth, std::vector<std::string>& steps, size_t& at)
    {
        steps.clear();
        at = size_t(-1);
        int seen = 0;
        StepProbe::SetForTest([&](const char* step) {
            steps.emplace_back(step);
            if (at == size_t(-1) && moment == step && ++seen == nth) {
                at = steps.size() - 1;
                raise(SIGTERM);
            }
        });
        console.Clear();
        const int exitCode = GameEngine::Main(nullptr);
        StepProbe::SetForTest(nullptr);
        os::ClearQuitSignal();
        ScriptInterrupt::Lower();
        return exitCode;
    }

    // The run ended through its whole shut-down, which came right after the moment.
    void ExpectShutDownAfter(const std::vector<std::string>& steps, size_t at, const std::vector<std::string>& mayFollow)
    {
        ASSERT_NE(at, size_t(-1)) << "the moment never came";
        size_t i = at + 1;
        while (i < steps.size() && steps[i] != kShutdownFirst) {
            const bool allowed = std::find(mayFollow.begin(), mayFollow.end(), steps[i]) != mayFollow.end();
            EXPECT_TRUE(allowed) << "\"" << steps[i] << "\" ran after the quit";
            ++i;
        }
        ASSERT_LT(i, steps.size()) << "no shut-down after the quit";
        EXPECT_NE(std::find(steps.begin() + long(i), steps.end(), kShutdownLast), steps.end()) << "the shut-down ended early";
        EXPECT_EQ(console.Count("Asked to quit (signal 15): shutting down"), 1u);
        EXPECT_EQ(GameEngine::Get(), nullptr);
    }
};

TEST_F(QuitMomentsTest, AQuitAtEachStepOfTheStartEndsTheRunThroughItsShutdownThere)
{
    // The start's steps, as a run without a quit reports them.
    std::vector<std::string> all;
    size_t at = 0;
    ASSERT_EQ(RunQuittingAt("PendingSystemMessages::RunAll", 1, all, at), 0);
    const auto last = std::find(all.begin(), all.end(), kLastStartStep);
    ASSERT_NE(last, all.end());
    const std::vector<std::string> start(all.begin(), last + 1);
    ASSERT_GE(start.size(), 10u) << "the start reports its steps";

    for (size_t k = 0; k < start.size(); ++k) {
        SCOPED_TRACE("a quit at " + start[k]);
        // A step reported more than once in the start is met at its first report.
        std::vector<std::string> steps;
        ASSERT_EQ(RunQuittingAt(start[k], 1, steps, at), 0);
        if (std::find(start.begin(), start.begin() + long(k), start[k]) != start.begin() + long(k))
            continue;
        ExpectShutDownAfter(steps, at, {});
        EXPECT_EQ(console.Count("boot: "), 0u) << "the boot script ran";
        for (const std::string& frameStep : kFrameSteps)
            EXPECT_EQ(std::count(steps.begin(), steps.end(), frameStep), 0) << frameStep << " ran: a frame after the quit";
    }
}

TEST_F(QuitMomentsTest, AQuitDuringAFrameEndsItWhereItStandsAndTheShutdownFollows)
{
    // The fifth frame: the boot script ran, its thread runs and the conversion is under way.
    for (const std::string& moment : kFrameSteps) {
        SCOPED_TRACE("a quit in " + moment);
        std::vector<std::string> steps;
        size_t at = 0;
        ASSERT_EQ(RunQuittingAt(moment, 5, steps, at), 0);
        // Inside the drawing its own inner steps finish the picture under way.
        std::vector<std::string> inner;
        if (moment == "RenderFrame")
            inner = {"ClearFrame", "RenderSceneList", "BeginScene", "EndScene", "ClearDepth", "Present"};
        ExpectShutDownAfter(steps, at, inner);
        EXPECT_EQ(console.Count("boot: ran"), 1u);
        // The thread said frames up to the quit and none after it.
        const auto lines = console.Lines();
        bool quitSaid = false;
        for (const auto& line : lines) {
            quitSaid = quitSaid || line.text.find("Asked to quit") == 0;
            if (quitSaid)
                EXPECT_NE(line.text.find("boot: frame"), 0u) << "a script ran after the quit: " << line.text;
        }
    }
}

}  // namespace
