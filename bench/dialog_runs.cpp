// Scripted dialogs: one frame of DialogManager::Update over 200 solo-item runs, each waiting on the
// timed text of its exchange, against a loop over 200 objects with a virtual update. "allocs"
// counts the heap requests of one frame.
#include "HeapRequests.h"
#include "ScriptedDialogBench.h"

#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogResource.h"
#include "dialog/scripted/DialogUI.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 200;

struct Setup {
    Setup()
    {
        SetUpScriptedDialogBench(mCache, {"A line long enough to stay on screen for a good while."});

        auto* resource = static_cast<DialogResource*>(GetMetaClassDescription<DialogResource>()->New());
        Ptr<DialogItem> item = resource->AddNewSoloItem();
        item->mName = "Gull";
        item->mUID = 10;
        Ptr<DialogExchange> exchange = item->AddNewExchange();
        exchange->mUID = 11;
        Ptr<DialogLine> line;
        exchange->AddNewLine(line);
        line->mLangResProxy.SetLangID(1);
        mCache.AddCachedObject(String("bench.dlg"), resource);
        const Handle<DialogResource> handle(String("bench.dlg"));
        DialogManager& manager = DialogManager::Get();
        for (int i = 0; i < kRuns; ++i)
            manager.RunDialog(handle, String("Gull"), String());
        // They start; a second frame lets every growing scratch array reach its size.
        manager.Update();
        manager.Update();
    }
    // The runs go before the cache that holds their resource.
    ~Setup()
    {
        DialogManager::Get().ClearAllDialogs();
        DialogUI::Get().Reset();
    }

    ObjCacheMgr mCache;
};

Setup& GetSetup()
{
    static Setup sSetup;
    return sSetup;
}

struct Updatable {
    virtual ~Updatable() = default;
    virtual void Update() = 0;
};

struct Waiter final : Updatable {
    void Update() override
    {
        if (mpTask != nullptr && mpTask->mbDone)
            mbEnded = true;
    }
    struct Task {
        bool mbDone = false;
    };
    Task* mpTask = nullptr;
    bool mbEnded = false;
};

void BM_VirtualLoop(benchmark::State& state)
{
    std::vector<Waiter::Task> tasks(kRuns);
    std::vector<std::unique_ptr<Updatable>> objects;
    for (int i = 0; i < kRuns; ++i) {
        auto waiter = std::make_unique<Waiter>();
        waiter->mpTask = &tasks[size_t(i)];
        objects.push_back(std::move(waiter));
    }
    for (auto _ : state) {
        for (auto& object : objects)
            object->Update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VirtualLoop);

void BM_DialogManagerUpdate(benchmark::State& state)
{
    GetSetup();
    DialogManager& manager = DialogManager::Get();
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        manager.Update();
        allocs += gHeapRequests.load() - before;
    }
    state.counters["runs"] = double(manager.mInstances.size());
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DialogManagerUpdate);

}  // namespace
