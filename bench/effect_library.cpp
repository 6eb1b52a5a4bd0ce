// Registering the built-in effects: filing the 301 names alone (what start-up does), and all 301
// compiled effects of the engine's data folder read and made into effects as each is first asked
// for (nothing compiled), against reading the same 301 files' bytes into memory; and registering
// them again on a new device, from what was kept when they were made. Same run, recording device.
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectBuiltInFolder.h"
#include "render/effects/ZarnEffectInstance.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"

#include "gfx/RecordingDriver.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kFolder = ZARN_ENGINE_DATA "/Effects";

struct Setup {
    RenderPreferenceValues mPrefs;
    FileSysBase mFileSys;
    std::unique_ptr<ObjCacheMgr> mpCache;
    std::vector<std::string> mFiles;
    bool mbReady = false;
};

Setup& Get()
{
    static Setup setup;
    if (setup.mbReady)
        return setup;
    Meta::InitializeTypes();
    UseBenchPreferences(setup.mPrefs);
    RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>());
    if (!RenderDevice::CreateDevice(nullptr))
        return setup;
    setup.mpCache = std::make_unique<ObjCacheMgr>();
    ZarnEffectBuiltInFolder::Set(kFolder);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kFolder, ec))
        if (entry.path().extension() == ".zarnfxb")
            setup.mFiles.push_back(entry.path().string());
    setup.mbReady = setup.mFiles.size() == 301;
    return setup;
}

void BM_ReadEffectFiles(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError("the engine's 301 effects are not built");
        return;
    }
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& file : setup.mFiles) {
            std::ifstream in(file, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            total += bytes.size();
            benchmark::DoNotOptimize(bytes.data());
        }
        benchmark::DoNotOptimize(total);
    }
}

// Asks every record for its effect; false when one cannot be made.
bool MakeEvery()
{
    for (ZarnEffectInstance* instance = ZarnEffect::GetFirstInstance(); instance; instance = instance->mpNext)
        if (instance->GetEffect() == nullptr)
            return false;
    return true;
}

// Argument 0: the registration, then every effect asked for, every file read; 1: the registration
// on a new device after every effect was made, which reads nothing; 2: the registration alone,
// which files the names.
void BM_RegisterBuiltInEffects(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError("the engine's 301 effects are not built");
        return;
    }
    const int64_t kind = state.range(0);
    const bool again = kind == 1;
    state.SetLabel(kind == 0 ? "every effect from the files" : again ? "on a new device" : "names alone");
    ZarnEffect::DestroyAll();
    ZarnEffect::Initialize();
    if (again && (!ZarnEffect::RegisterBuiltInEffects() || !MakeEvery()))
        return state.SkipWithError("registration failed");
    for (auto _ : state) {
        state.PauseTiming();
        if (again)
            ZarnEffect::ReleaseAll();
        else
            ZarnEffect::DestroyAll();
        setup.mpCache->PurgeAll();
        state.ResumeTiming();
        ZarnEffect::Initialize();
        if (!ZarnEffect::RegisterBuiltInEffects() || (kind == 0 && !MakeEvery())) {
            state.SkipWithError("registration failed");
            return;
        }
    }
    state.counters["effects"] = double(ZarnEffect::GetCount());
    ZarnEffect::DestroyAll();
}

} // namespace

BENCHMARK(BM_ReadEffectFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterBuiltInEffects)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
