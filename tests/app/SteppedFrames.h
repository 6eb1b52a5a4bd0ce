#pragma once
// The engine's frame clock on a clock of the test's own, so that a test runs frames of the length
// it chooses: install before the engine starts, remove at tear-down. SteppedScriptFixture is the
// script fixture started on it; SteppedEngineFixture leaves the starts (and restarts) to the test.

#include "app/FrameClock.h"
#include "EngineScriptFixture.h"

#include "animation/PlaybackController.h"
#include "shell/GameEngine.h"
#include "script/ScriptManager.h"

#include <cstdint>

struct SteppedFrames {
    static void Install()
    {
        sNow = 5000;
        GameClock::SetTickSourceForTest(&Ticks);
    }
    static void Remove() { GameClock::SetTickSourceForTest(nullptr); }
    // Runs that many frames of that many milliseconds each.
    static void Run(int frames, uint32_t milliseconds)
    {
        for (int i = 0; i < frames; ++i) {
            sNow += milliseconds;
            GameEngine::Loop();
        }
    }

private:
    static uint32_t Ticks() { return sNow; }
    static inline uint32_t sNow = 0;
};

// The engine started for scripts, its frames on the test's clock; what played is killed after.
class SteppedScriptFixture : public EngineScriptFixture {
protected:
    void SetUp() override
    {
        SteppedFrames::Install();
        EngineScriptFixture::SetUp();
        if (!IsSkipped())
            FrameClock::InitFrameClock();
    }
    void TearDown() override
    {
        PlaybackController::KillAll();
        SteppedFrames::Remove();
        EngineScriptFixture::TearDown();
    }
};

// The engine on the test's clock, started by the test (Start) as often as it restarts it; what
// played is killed after.
class SteppedEngineFixture : public EngineFixture {
protected:
    void SetUp() override
    {
        SteppedFrames::Install();
        EngineFixture::SetUp();
    }
    void TearDown() override
    {
        PlaybackController::KillAll();
        SteppedFrames::Remove();
        EngineFixture::TearDown();
    }
    static void Start()
    {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(ScriptManager::CreateState());
        FrameClock::InitFrameClock();
    }
};
