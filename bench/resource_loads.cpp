// Loads through the object cache as the resources known grow, as a game that plays N distinct
// sounds loads them: N resources of a small described type, each in a file of its own in a
// memory-backed folder, each named by a handle, loaded by the type's default load and let go;
// the cache keeps them loaded. At 800 and 8,000 resources:
//   - BM_LoadThroughTheCache/N: the N loads, time per load;
//   - BM_LoadWithFrames/N: the same with a frame's memory management and sweep after each load;
//   - BM_ReadWithoutTheCache/N: the reference: the same N files opened, read into a new object
//     and the object deleted, without the cache;
//   - BM_LoadInstructions/N: instructions per load of the N loads ("per_load"), and of them inside
//     ObjCacheMgr::ManageMemory ("manage_per_load"), counted by callgrind over this program's own
//     BM_LoadOnce/N.
// Each iteration starts from an empty cache (the previous one's entries purged, untimed).
#include "foundation/ConsoleCapture.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"

#include "BenchFolder.h"
#include "Callgrind.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct LoadedResource {
    int mValue = 0;
};

} // namespace

template <>
struct MetaType<LoadedResource> {
    static const char* TypeInfoName() { return "class LoadedResource"; }
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "bres"; }
};

namespace {

String Name(int i)
{
    char text[32];
    std::snprintf(text, sizeof text, "res_%05d.bres", i);
    return String(text);
}

// The folder of N resource files, made once per size: one written by the engine's stream writer,
// the others its copies.
struct Resources {
    // A folder of each process's own: the counted run is this program again, beside this one.
    explicit Resources(int count)
        : mFolder(("zarn-resource-loads-" + std::to_string(count) + "-" + std::to_string(getpid())).c_str())
    {
        MetaClassDescription* type = GetMetaClassDescription<LoadedResource>();
        LoadedResource resource;
        MetaStream stream;
        const String first = String("c:\\bench\\") + Name(0);
        mbMade = stream.Open(first, MetaStream::eMode_Write) &&
                 Meta::MetaOperation_SerializeDefault(&resource, type, nullptr, &stream) != eMetaOp_Fail && stream.Close();
        namespace fs = std::filesystem;
        for (int i = 1; i < count && mbMade; ++i)
            fs::copy_file(mFolder.host + "/" + Name(0).CStr(), mFolder.host + "/" + Name(i).CStr());
        for (int i = 0; i < count; ++i)
            mNames.push_back(Name(i));
    }
    ConsoleCapture mQuiet;
    BenchFolder mFolder;
    std::vector<String> mNames;
    bool mbMade = false;
};

Resources& For(int count)
{
    static std::map<int, std::unique_ptr<Resources>> sMade;
    std::unique_ptr<Resources>& made = sMade[count];
    if (!made)
        made = std::make_unique<Resources>(count);
    return *made;
}

// The N loads; false when one failed. Where the counted run looks.
[[gnu::noinline]] bool LoadAll(ObjCacheMgr& cache, const std::vector<String>& names, bool frames)
{
    bool loaded = true;
    for (const String& name : names) {
        Handle<LoadedResource> handle(name);
        loaded = loaded && handle.GetObject() != nullptr;
        if (frames)
            cache.ManageMemoryAndSweep();
    }
    return loaded;
}

void Loads(benchmark::State& state, bool frames)
{
    Resources& resources = For(int(state.range(0)));
    if (!resources.mbMade)
        return state.SkipWithError("the resource files were not written");
    ObjCacheMgr cache;
    for (auto _ : state) {
        if (!LoadAll(cache, resources.mNames, frames))
            return state.SkipWithError("a load failed");
        state.PauseTiming();
        cache.PurgeAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_LoadThroughTheCache(benchmark::State& state) { Loads(state, false); }
void BM_LoadWithFrames(benchmark::State& state) { Loads(state, true); }

void BM_ReadWithoutTheCache(benchmark::State& state)
{
    Resources& resources = For(int(state.range(0)));
    MetaClassDescription* type = GetMetaClassDescription<LoadedResource>();
    for (auto _ : state) {
        for (const String& name : resources.mNames) {
            MetaStream stream;
            void* object = stream.Open(name, MetaStream::eMode_Read) ? type->New() : nullptr;
            if (object == nullptr || Meta::MetaOperation_SerializeDefault(object, type, nullptr, &stream) == eMetaOp_Fail)
                return state.SkipWithError("a read failed");
            stream.Close();
            type->Delete(object);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// One round of the loads, for the count under callgrind.
void BM_LoadOnce(benchmark::State& state)
{
    Resources& resources = For(int(state.range(0)));
    ObjCacheMgr cache;
    for (auto _ : state)
        if (!LoadAll(cache, resources.mNames, false))
            return state.SkipWithError("a load failed");
}

void BM_LoadInstructions(benchmark::State& state)
{
    if (access(callgrind::kValgrind, X_OK) != 0)
        return state.SkipWithError("valgrind is not installed (run scripts/setup)");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string count = std::to_string(state.range(0));
    callgrind::Profile profile;
    for (auto _ : state)
        profile = callgrind::Profiled(self + " --benchmark_filter='^BM_LoadOnce/" + count + "/'", "*LoadAll*");
    if (profile.mCollected <= 0)
        return state.SkipWithError("the counted run failed");
    const double loads = double(state.range(0));
    state.counters["per_load"] = benchmark::Counter(profile.mCollected / loads);
    state.counters["manage_per_load"] = benchmark::Counter(profile.Inclusive("ObjCacheMgr::ManageMemory()") / loads);
}

BENCHMARK(BM_LoadThroughTheCache)->Arg(800)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithFrames)->Arg(800)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWithoutTheCache)->Arg(800)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOnce)->Arg(800)->Arg(8000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadInstructions)->Arg(800)->Arg(8000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
