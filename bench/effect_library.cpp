// Registering the built-in effects: all 301 compiled effects of the demo's data loaded through the
// object cache and made into effects (nothing compiled), against reading the same 301 files' bytes
// into memory. Same run, recording device; the cache is emptied before each registration so every
// file is read again.
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceHost.h"
#include "render/device/RenderPreferences.h"
#include "render/effects/ZarnEffect.h"
#include "resources/DirectoryWin32.h"
#include "resources/FileSysBase.h"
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

const std::string kFolder = std::string(ZARN_SOURCE_DIR) + "/samples/demo/Pack/default/Effects";

struct Setup {
    RenderPreferenceValues mPrefs;
    FileSysBase mFileSys;
    std::unique_ptr<ObjCacheMgr> mpCache;
    std::unique_ptr<DirectoryWin32> mpDirectory;
    std::vector<std::string> mFiles;
    bool mbReady = false;
};

Setup& Get()
{
    static Setup setup;
    if (setup.mbReady)
        return setup;
    Meta::InitializeTypes();
    RenderDeviceHost::Get().mpPreferences = &setup.mPrefs;
    RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>());
    if (!RenderDevice::CreateDevice(nullptr))
        return setup;
    setup.mpCache = std::make_unique<ObjCacheMgr>();
    setup.mpDirectory = std::make_unique<DirectoryWin32>(String("c:\\effects\\"), String(kFolder.c_str()));
    setup.mFileSys.AddDirectory(setup.mpDirectory.get(), false);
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
        state.SkipWithError("the demo's 301 effects are not built");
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

void BM_RegisterBuiltInEffects(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError("the demo's 301 effects are not built");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        ZarnEffect::ReleaseAll();
        setup.mpCache->PurgeAll();
        state.ResumeTiming();
        ZarnEffect::Initialize();
        if (!ZarnEffect::RegisterBuiltInEffects()) {
            state.SkipWithError("registration failed");
            return;
        }
    }
    state.counters["effects"] = double(ZarnEffect::GetCount());
    ZarnEffect::DestroyAll();
}

} // namespace

BENCHMARK(BM_ReadEffectFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterBuiltInEffects)->Unit(benchmark::kMillisecond);
