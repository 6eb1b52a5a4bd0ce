#pragma once
// The engine as the shell runs it: the restart loop, start-up, the run and its frame, and the
// order of shutdown, over the state the services below keep (app/GameEngineState.h). Main thread
// only.

#include "app/GameEngineState.h"
#include "foundation/DCArray.h"
#include "foundation/String.h"

#include <cstdint>

class GameEngine : public GameEngineState {
public:
    // Runs passes until no restart is asked for; returns the process exit code: 0 after a normal
    // end, 1 after a failed run (for example a boot script that did not run), kExitAlreadyRunning
    // when another copy writes in the user-data folder.
    static int Main(const char* commandLine);
    static bool Initialize(const char* commandText);
    static void Shutdown();
    static int Run();
    // Sets the command text the run executes (null: none) and runs, on a thread of its own when the
    // command asks for one; the run's exit code.
    static int RunWithCommand(const char* commandText);
    static bool Loop();
    static GameEngine* Get() { return static_cast<GameEngine*>(GameEngineState::Get()); }
    static bool CreateGameWindow();

    // Ends the run once this many frames with elapsed time have run (0: no limit); a stalled
    // frame, which counts as no time, is not one of them.
    static void SetFrameLimit(int32_t frames) { sFrameLimit = frames; }
    // The clock as at process start, and the frames counted against the limit with it (tests).
    static void ResetFrameClock()
    {
        FrameClock::ResetClock();
        sFramesWithTime = 0;
    }
    // Whether the console shows the engine's detail lines (kConsoleDetail and up) as well.
    static void SetConsoleDetail(bool shown) { sbConsoleDetail = shown; }

    // Shows the fatal start-up message of the code and ends the process with exit code 1.
    [[noreturn]] static void FatalStartupError(int code);
    static const char* GetFatalStartupMessage(int code);

    // The last run's exit code, and the results of the command it started with.
    int32_t mExitCode = 0;
    DCArray<String> mCommandResults;

private:
    GameEngine() = default;
    ~GameEngine() = default;

    static int32_t sFrameLimit;
    static int32_t sFramesWithTime;
    static bool sbConsoleDetail;
};
