/*
 * Turns a command text into one executed command, by way of a list of builders. The first token
 * picks the builder, the builder makes a fresh command, and the remaining tokens become its
 * arguments. RunWithCommand stores the text in the engine and calls Run, which hands it to
 * ExecuteCommandLine unless it is null, "Run " or at most one character long. Lookups find nothing
 * until start-up has added the builders, nor after shutdown has deleted them.
 */
#include "shell/CommandBuilder.h"

#include "shell/GameEngine.h"
#include "shell/GameEngineCommand.h"
#include "app/preferences/Tokenize.h"
#include "render/effects/ZarnEffect.h"
#include "foundation/ConsoleLine.h"
#include "foundation/LinkedList.h"

#include <cstring>
#include <system_error>
#include <thread>

namespace {

LinkedList<CommandBuilder, 0>& Registry()
{
    static LinkedList<CommandBuilder, 0> builders;
    return builders;
}

// Names match exactly, letter case included.
CommandBuilder* FindBuilder(std::string_view name)
{
    // With two builders of one name, the one added first wins.
    for (CommandBuilder* b = Registry().GetHead(); b != nullptr; b = b->next) {
        if (b->GetName().View() == name)
            return b;
    }
    return nullptr;
}

}  // namespace

void AddCommandBuilder(CommandBuilder* builder)
{
    if (builder != nullptr)
        Registry().PushBack(builder);
}

CommandBuilder* GetFirstCommandBuilder() { return Registry().GetHead(); }

int32_t GetCommandBuilderCount() { return Registry().GetCount(); }

void RegisterStartupCommands()
{
    AddCommandBuilder(new CommandBuilder_Typed<Cmd_GameEngineRun>("Run"));
    AddCommandBuilder(new CommandBuilder_Typed<Cmd_LoadScript>("LoadScript"));
    AddCommandBuilder(new CommandBuilder_Typed<Cmd_SetLanguageDatabase>("SetLanguageDatabase"));
}

void DeleteStartupCommands()
{
    // The list's links live inside the builder, so it is unlinked before it is freed.
    while (CommandBuilder* builder = Registry().GetHead()) {
        Registry().Remove(builder);
        delete builder;
    }
}

bool ExecuteCommandLine(const char* text, DCArray<String>& results)
{
    results.ClearElements();
    if (text == nullptr || text[0] == '\0')
        return false;
    DCArray<String> tokens;
    Tokenize(String(text), tokens);
    // Separators alone name no command.
    if (tokens.IsEmpty())
        return true;
    // "LoadScript a/b.lua" hands the command "a\b.lua".
    for (String& token : tokens)
        token.ForwardToBackSlashes();
    const CommandBuilder* builder = FindBuilder(tokens[0].View());
    // An unknown name is no failure: Run shows its warning box only for false.
    if (builder == nullptr)
        return true;

    DCArray<String> arguments;
    for (int i = 1; i < tokens.GetSize(); ++i)
        arguments.AppendElement(tokens[i]);
    // The builder is not touched after this: a command may end the engine, registry included.
    GameEngineCommand* command = builder->Create();
    if (command == nullptr) {
        ConsoleLine(0, nullptr) << "Command \"" << tokens[0] << "\" could not be made.";
        return false;
    }
    const bool succeeded = command->Execute(arguments);
    // The results belong to the command, so they are copied before it is deleted.
    results = command->mResults;
    delete command;
    return succeeded;
}

bool CommandWantsOwnThread(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return false;
    const char* space = std::strchr(text, ' ');
    // "LoadScript x.lua" gives the 10 characters "LoadScript"; without a space the whole text is
    // the name.
    const std::string_view name(text, space != nullptr ? size_t(space - text) : std::strlen(text));
    const CommandBuilder* builder = FindBuilder(name);
    if (builder == nullptr)
        return false;
    // The flag is a member of the command, so one is made just to read it and deleted without
    // being executed.
    GameEngineCommand* command = builder->Create();
    const bool wants = command != nullptr && command->mbWantsOwnThread;
    delete command;
    return wants;
}

int GameEngine::RunWithCommand(const char* commandText)
{
    const bool ownThread = CommandWantsOwnThread(commandText);
    if (spEngine != nullptr) {
        spEngine->mpCommandText = commandText;
        ZarnEffect::SetHasCommandLine(HasCommandText());
        spEngine->mbRunning = true;
    }
    if (!ownThread)
        return Run();
    std::thread worker;
    try {
        worker = std::thread([] { Run(); });
    } catch (const std::system_error& error) {
        ConsoleLine(0, nullptr) << "No thread for the run (" << error.what() << "); it runs here.";
        return Run();
    }
    // The caller waits, so the engine still runs on one thread at a time.
    worker.join();
    // Run's return value is lost in the thread, so the code is read from the engine; with no
    // engine left it is 1.
    return Get() != nullptr ? Get()->mExitCode : 1;
}
