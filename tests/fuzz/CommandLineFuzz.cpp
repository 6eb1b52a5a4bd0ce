// Command texts from outside (shortcuts, launchers): arbitrary text is split into words, run
// through the name filter, and executed against builders that record what their commands get,
// beside the real script and language database commands with the run recorded instead of started.
#include "shell/CommandBuilder.h"
#include "shell/GameEngineCommand.h"
#include "app/preferences/Tokenize.h"
#include "foundation/DebugOutput.h"
#include "script/ScriptManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsTrimmed(const String& word) { return word.Empty() || (!IsBlank(word[0]) && !IsBlank(word.Back())); }

// Checks what a command gets: trimmed words without forward slashes. Fails on a first word "fail".
class Cmd_Check : public GameEngineCommand {
public:
    bool Execute(const DCArray<String>& arguments) override
    {
        for (const String& a : arguments) {
            if (!IsTrimmed(a) || a.Find('/') != String::npos)
                std::abort();
            mResults.AppendElement(a);
        }
        return arguments.IsEmpty() || !(arguments[0] == "fail");
    }
};

class Cmd_CheckOnThread : public Cmd_Check {
public:
    Cmd_CheckOnThread() { mbWantsOwnThread = true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    [[maybe_unused]] static const bool sReady = [] {
        DebugOutputSetEcho(false);
        AddCommandBuilder(new CommandBuilder_Typed<Cmd_Check>("Run"));
        AddCommandBuilder(new CommandBuilder_Typed<Cmd_LoadScript>("LoadScript"));
        AddCommandBuilder(new CommandBuilder_Typed<Cmd_SetLanguageDatabase>("SetLanguageDatabase"));
        AddCommandBuilder(new CommandBuilder_Typed<Cmd_CheckOnThread>("Threaded"));
        GameEngineCommand::SetRunnerForTest([](const char*) { return 1; });
        return true;
    }();

    const std::string text(reinterpret_cast<const char*>(data), size);
    const String whole(text.data(), uint32_t(text.size()));
    DCArray<String> tokens;
    Tokenize(whole, tokens);
    if (uint32_t(tokens.GetSize()) > whole.Length())
        std::abort();
    for (const String& t : tokens) {
        if (!IsTrimmed(t))
            std::abort();
    }

    const String name = tokens.IsEmpty() ? whole : tokens[0];
    MatchesNameFilter(name, whole);
    MatchesNameFilter(whole, name);

    DCArray<String> results;
    ExecuteCommandLine(text.c_str(), results);
    CommandWantsOwnThread(text.c_str());
    ScriptManager::QueueScript(String(), false);
    return 0;
}
