// The script functions of the scripted dialogs: 100k "DialogGetNumChoices" and 100k
// "DialogGetChoiceDispText" calls from a script loop on a run that offers two choices, against the
// same loop calling an empty registered function with the same arguments (timed as
// ScriptLoopTurns.h says).
//   empty_ms: BenchEmptyNumber(id, 1), the reference.
//   call_ms:  the dialog function.
//   ratio:    call_ms / empty_ms (goals: 3 for the count, 15 for the text, which builds a
//             temporary item instance per call).

#include <benchmark/benchmark.h>

#include "ScriptLoopBench.h"
#include "ScriptLoopTurns.h"
#include "ScriptedDialogBench.h"
#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogInstance.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogResource.h"
#include "dialog/scripted/DialogRuntimeServices.h"
#include "dialog/scripted/DialogUI.h"
#include "script/ScriptRegistration.h"
#include "services/EngineWiring.h"

#include <string>

namespace {

// 100 blocks of 1000 calls: the runtime's instruction watchdog wants a Lua call now and then.
const char* const kLoops =
    "local function count(id) local s = 0 for i = 1, 1000 do s = s + DialogGetNumChoices(id) end return s end\n"
    "local function text(id) local s = 0 for i = 1, 1000 do s = s + string.len(DialogGetChoiceDispText(id, 1)) end "
    "return s end\n"
    "local function empty(id) local s = 0 for i = 1, 1000 do s = s + BenchEmptyNumber(id, 1) end return s end\n"
    "local function emptyText(id) local s = 0 for i = 1, 1000 do s = s + BenchEmptyNumber(id, 1) + string.len('') end "
    "return s end\n"
    "function CountLoop(id) for k = 1, 100 do count(id) end end\n"
    "function TextLoop(id) for k = 1, 100 do text(id) end end\n"
    "function EmptyLoop(id) for k = 1, 100 do empty(id) end end\n"
    "function EmptyTextLoop(id) for k = 1, 100 do emptyText(id) end end\n";

struct Env {
    ObjCacheMgr mCache;
    std::unique_ptr<scriptloop::ChunkState> mpState;
    bool mbReady = false;

    Env()
    {
        SetUpScriptedDialogBench(mCache, {"[asks] Where is the harbour?", "Down the hill.", "Which boat is mine?",
                                          "The red one."});
        CreateDialogDefaults();
        CreateBranchDefaults();
        CreateExchangeDefaults();
        CreateLineDefaults();
        DialogRuntimeServices::Install();
        JointWiring::Fill();

        // Dialog "Town": its START branch offers "Harbour" and "Boat", each with a display text
        // and one exchange of one line.
        auto* resource = static_cast<DialogResource*>(GetMetaClassDescription<DialogResource>()->New());
        resource->mResourceName = "bench.dlg";
        Ptr<DialogDialog> dialog = resource->AddNewDialog();
        dialog->mName = "Town";
        Ptr<DialogBranch> start = dialog->GetStartBranch();
        uint32_t uid = 10;
        int32_t record = 1;
        for (const char* name : {"Harbour", "Boat"}) {
            Ptr<DialogItem> item = start->AddNewItem();
            item->mName = name;
            item->mUID = uid++;
            item->mDispTextProxy.SetLangID(record++);
            Ptr<DialogExchange> exchange = item->AddNewExchange();
            exchange->mUID = uid++;
            Ptr<DialogLine> line;
            exchange->AddNewLine(line);
            line->mUID = uid++;
            line->mLangResProxy.SetLangID(record++);
        }
        mCache.AddCachedObject(String("bench.dlg"), resource);

        mpState = std::make_unique<scriptloop::ChunkState>(kLoops);
        DialogManager& manager = DialogManager::Get();
        const int32_t id = manager.RunDialog(Handle<DialogResource>(String("bench.dlg")), String("Town"), String());
        for (int frame = 0; frame < 4; ++frame)
            manager.Update();
        DialogInstance* run = manager.GetDialogInstance(id);
        if (!mpState->mbReady || run == nullptr || run->GetNumChoices() != 2) {
            std::fprintf(stderr, "bench setup failed: the run offers no two choices\n");
            return;
        }
        const std::string chunk = "id = " + std::to_string(id) + "\n"
                                  "assert(DialogGetChoiceDispText(id, 1) == 'Where is the harbour?')";
        mbReady = scriptloop::RunChunks({chunk.c_str()});
    }
    // The runs go before the cache that holds their resource, the script state after them.
    ~Env()
    {
        DialogManager::Get().ClearAllDialogs();
        DialogUI::Get().Reset();
    }
};

Env& TheEnv()
{
    static Env sEnv;
    return sEnv;
}

void BM_DialogGetNumChoices(benchmark::State& state)
{
    if (!TheEnv().mbReady) {
        state.SkipWithError("no run with choices");
        return;
    }
    scriptloop::Compare(state, {"call_ms", "CountLoop", "id"}, {{"empty_ms", "EmptyLoop", "id"}});
}

void BM_DialogGetChoiceDispText(benchmark::State& state)
{
    if (!TheEnv().mbReady) {
        state.SkipWithError("no run with choices");
        return;
    }
    scriptloop::Compare(state, {"call_ms", "TextLoop", "id"}, {{"empty_ms", "EmptyTextLoop", "id"}});
}

BENCHMARK(BM_DialogGetNumChoices)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DialogGetChoiceDispText)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
