// Scripted dialogs: 10,000 choice-text queries through temporary item instances (made, asked for
// their display text, destroyed and their state set pruned, the prune queue emptied as the frame
// does) on an item whose state set exists, against reading the same text from the item's proxy
// directly.
#include "ScriptedDialogBench.h"

#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogItemInstance.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogResource.h"
#include "resources/PropertySet.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kQueries = 10000;

struct Setup {
    Setup()
    {
        SetUpScriptedDialogBench(mCache, {"Ask about the boats", "Have you seen the boats?"});

        mpItem = mResource.AddNewSoloItem();
        mpItem->mName = "Boats";
        mpItem->mUID = 42;
        mpItem->mDispTextProxy.SetLangID(1);
        for (int i = 0; i < 2; ++i) {
            Ptr<DialogExchange> exchange = mpItem->AddNewExchange();
            exchange->mUID = 43 + uint32_t(i);
            Ptr<DialogLine> line;
            exchange->AddNewLine(line);
            line->mLangResProxy.SetLangID(2);
        }
        // The item has been played: its state set holds a current exchange that is not the default.
        DialogItemInstance(mpItem, String(), 1, 0).SetCurrentExchangeIndex(1);
        PropertySet::ProcessAllModified();
        DialogManager::Get().Update();
    }

    ObjCacheMgr mCache;
    DialogResource mResource;
    Ptr<DialogItem> mpItem;
};

Setup& GetSetup()
{
    static Setup sSetup;
    return sSetup;
}

void BM_ProxyText(benchmark::State& state)
{
    Setup& setup = GetSetup();
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) {
            String text = setup.mpItem->mDispTextProxy.GetText(true);
            benchmark::DoNotOptimize(text);
        }
    }
}
BENCHMARK(BM_ProxyText)->Unit(benchmark::kMillisecond);

void BM_ItemInstanceText(benchmark::State& state)
{
    Setup& setup = GetSetup();
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) {
            DialogItemInstance instance(setup.mpItem, String(), 1, 0);
            String text = instance.GetDisplayText();
            benchmark::DoNotOptimize(text);
        }
        DialogManager::Get().PruneStateSets();
    }
}
BENCHMARK(BM_ItemInstanceText)->Unit(benchmark::kMillisecond);

}  // namespace
