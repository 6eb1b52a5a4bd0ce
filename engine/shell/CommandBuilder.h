#pragma once
// The registry of command kinds: a builder per command name, looked up in registration order, and
// the execution of a command text through it. The start-up fills it and the shutdown empties it.
//
// Only a run started with a command text (GameEngine::RunWithCommand) executes a command. The
// process entry starts every run without one: a command line reaches only the start-up's
// GameEngine::HasCommandText, and the program's own (apps/zarn) holds options and a game folder,
// never a command, so a player cannot start a game on a script other than its boot script. The
// registry is kept whole for a host that starts runs with a text.

#include "foundation/DCArray.h"
#include "foundation/ListNode.h"
#include "foundation/String.h"

class GameEngineCommand;

class CommandBuilder : public ListNode<CommandBuilder, 0> {
public:
    CommandBuilder() = default;
    CommandBuilder(const CommandBuilder&) = delete;
    CommandBuilder& operator=(const CommandBuilder&) = delete;
    virtual ~CommandBuilder() = default;

    virtual String GetName() const = 0;
    // A new command, owned by the caller.
    virtual GameEngineCommand* Create() const = 0;
};

template <class Cmd>
class CommandBuilder_Typed : public CommandBuilder {
public:
    explicit CommandBuilder_Typed(const char* name) : mName(name) {}
    String GetName() const override { return mName; }
    GameEngineCommand* Create() const override { return new Cmd(); }

    String mName;
};

// Appends "Run", "LoadScript" and "SetLanguageDatabase" to the registry.
void RegisterStartupCommands();
// Deletes every builder of the registry.
void DeleteStartupCommands();
// Appends a builder, which the registry then owns.
void AddCommandBuilder(CommandBuilder* builder);
CommandBuilder* GetFirstCommandBuilder();
int32_t GetCommandBuilderCount();

// Runs the command a text names with the words after its name, and copies its results. False for
// an empty text or a command that failed; a text that names no command does nothing and is true.
bool ExecuteCommandLine(const char* text, DCArray<String>& results);
// Whether the command the text names (its text up to the first space) wants a thread of its own.
bool CommandWantsOwnThread(const char* text);
