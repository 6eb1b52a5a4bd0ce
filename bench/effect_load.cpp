// Loading a compiled effect: reading the resource through a stream, its blocks and making its
// effect (nothing is compiled: programs are built when a technique is first validated), against
// reading the same file's bytes into memory. Same run, on the recording device.
#include "EffectCompiler.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectBinary.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"

#include "gfx/RecordingDriver.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Setup {
    RenderPreferenceValues mPrefs;
    FileSysBase mFileSys;
    std::unique_ptr<DirectoryWin32> mpDirectory;
    std::string mHostFile;
    bool mbReady = false;
};

// A step that fails returns with mbReady still false, so the benchmark skips and a later call
// starts again from the first step.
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
    // mkdtemp fills in the six X's in place, so this has to be a writable array. The returned
    // pointer refers to the same array and is good only inside this function.
    char pattern[] = "/tmp/zarn-effect-load-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr)
        return setup;
    // The same file has two names, this one and c:\bench\Flat.zarnfxb, so the last part must match
    // in both.
    setup.mHostFile = std::string(folder) + "/Flat.zarnfxb";
    setup.mpDirectory = std::make_unique<DirectoryWin32>(String("c:\\bench\\"), String(folder));
    setup.mFileSys.AddDirectory(setup.mpDirectory.get(), false);

    std::ifstream in(std::string(ZARN_SOURCE_DIR) + "/tools/zarnfxc/Flat.fx");
    std::ostringstream text;
    text << in.rdbuf();
    ZarnEffectBinary binary;
    std::string error;
    if (!EffectCompiler::CompileBinary(text.str(), "Flat.fx", {}, 0, binary, error))
        return setup;
    MetaStream out;
    if (!out.Open(String("c:\\bench\\Flat.zarnfxb"), MetaStream::eMode_Write))
        return setup;
    // As the compiler writes it.
    out.SetPlainBody();
    ZarnEffectBinary::MetaOperation_Serialize(&binary, GetMetaClassDescription<ZarnEffectBinary>(), nullptr, &out);
    // The file counts as ready only once Close reports success.
    setup.mbReady = out.Close();
    return setup;
}

void BM_ReadFileBytes(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError("no effect file");
        return;
    }
    for (auto _ : state) {
        std::ifstream in(setup.mHostFile, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_LoadEffect(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError("no effect file");
        return;
    }
    for (auto _ : state) {
        MetaStream stream;
        ZarnEffectBinary binary;
        ZarnEffect* effect = nullptr;
        // The checks run in order, so an effect is made only from a binary that opened and read
        // successfully; otherwise the pointer stays null and the run stops below.
        if (stream.Open(String("c:\\bench\\Flat.zarnfxb"), MetaStream::eMode_Read) &&
            ZarnEffectBinary::MetaOperation_Serialize(&binary, GetMetaClassDescription<ZarnEffectBinary>(), nullptr,
                                                      &stream) == eMetaOp_Succeed)
            effect = binary.CreateEffect();
        stream.Close();
        if (effect == nullptr) {
            state.SkipWithError("the effect did not load");
            return;
        }
        benchmark::DoNotOptimize(effect);
        // This stands inside the timed loop, so deleting the effect is part of the measured cost.
        ZarnEffect::DeleteAll();
    }
}

} // namespace

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadEffect)->Unit(benchmark::kMicrosecond);
