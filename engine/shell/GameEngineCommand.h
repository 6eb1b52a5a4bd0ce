#pragma once
// The commands a run can be started with ("Run", "LoadScript", "SetLanguageDatabase"): each is
// made for one execution by its builder (shell/CommandBuilder.h) and deleted right after it.

#include "foundation/DCArray.h"
#include "foundation/ListNode.h"
#include "foundation/String.h"

class GameEngineCommand : public ListNode<GameEngineCommand, 0> {
public:
    GameEngineCommand() = default;
    GameEngineCommand(const GameEngineCommand&) = delete;
    GameEngineCommand& operator=(const GameEngineCommand&) = delete;
    virtual ~GameEngineCommand() = default;

    // The words after the command's name; false when the command failed.
    virtual bool Execute(const DCArray<String>& arguments) = 0;

    bool mbWantsOwnThread = false;
    DCArray<String> mResults;

    // What "Run" and "LoadScript" start the run with: GameEngine::RunWithCommand, or for a test
    // that records the request instead of running the pump, its recorder (null: the engine's own).
    static void SetRunnerForTest(int (*runner)(const char* commandText));
};

// Starts the application again.
class Cmd_GameEngineRun : public GameEngineCommand {
public:
    bool Execute(const DCArray<String>& arguments) override;
};

// Starts the run with the named script in place of the boot script.
class Cmd_LoadScript : public GameEngineCommand {
public:
    bool Execute(const DCArray<String>& arguments) override;
};

// Hands the named language database to the script function "LanguageSetDatabase"; no run.
class Cmd_SetLanguageDatabase : public GameEngineCommand {
public:
    bool Execute(const DCArray<String>& arguments) override;
};

// Two bodies that end the engine in order; no builder makes them, so no command text reaches them.
class Cmd_GameEngineShutdown : public GameEngineCommand {
public:
    bool Execute(const DCArray<String>& arguments) override;
};
class Cmd_GameEngineExit : public GameEngineCommand {
public:
    bool Execute(const DCArray<String>& arguments) override;
};

