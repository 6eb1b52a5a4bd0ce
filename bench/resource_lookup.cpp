// The two lookups every resource access pays. (1) A name found along the file system's chain of
// four mounted folders, case-insensitively, against stat() of the exact host path: 10k names per
// batch. (2) Find-or-add of a cached name in the object cache against std::unordered_map with the
// same lower-casing: 100k hits per batch, counting heap allocations per hit.
#include "foundation/ConsoleCapture.h"
#include "meta/MetaType.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace {

// Running total of calls to the global operator new below, from the whole program. Nothing resets
// it, so a reader takes the difference between two loads.
std::atomic<uint64_t> gNews{0};

} // namespace

// Replaces the global operator new, so that the allocations of standard containers are counted
// along with the engine's own. Direct calls of malloc are not seen. Relaxed order is enough,
// because only the total matters and no other data is published through it.
void* operator new(size_t size)
{
    gNews.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for exhausted memory and throw; asking for
    // one byte avoids that.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both forms of delete must hand the block to free, since operator new above takes it from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

struct BenchResource {
    int mValue = 0;
};

} // namespace

// The specialization must stand before the first use of the type's description or of a handle to
// it, or the primary template would be chosen.
template <>
struct MetaType<BenchResource> {
    static const char* TypeInfoName() { return "class BenchResource"; }
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "bres"; }
};

namespace {

constexpr int kFolders = 4;
constexpr int kNamesPerFolder = 2500;
constexpr int kCachedNames = 10000;

struct ChainFixture {
    ConsoleCapture quiet;
    std::string root;
    FileSysBase fs;
    std::vector<DirectoryWin32*> chain;
    std::vector<String> names;          // lower-cased names spread over the four folders
    std::vector<std::string> exactHost; // their exact host paths

    ChainFixture()
    {
        // mkdtemp overwrites the X characters in place, so it needs a writable buffer of our own;
        // root then copies the finished path.
        std::string pattern = (std::filesystem::temp_directory_path() / "zarn-bench-XXXXXX").string();
        root = mkdtemp(pattern.data());
        const char* folders[kFolders] = {"Pack/Localized", "Pack/Default", "Pack/Archives", "User/Saves"};
        for (int f = 0; f < kFolders; ++f) {
            const std::string host = root + "/" + folders[f];
            std::filesystem::create_directories(host);
            for (int i = 0; i < kNamesPerFolder; ++i) {
                char name[64];
                // For f = 2 and i = 17 the file on disk is "Resource_2_0017.Prop" while the name
                // asked for is "resource_2_0017.prop", so the chain has to match across case and
                // stat() gets the exact spelling.
                std::snprintf(name, sizeof name, "Resource_%d_%04d.Prop", f, i);
                std::ofstream(host + "/" + name) << "x";
                names.push_back(String(name).ToLowerCopy());
                exactHost.push_back(host + "/" + name);
            }
            char enginePath[32];
            std::snprintf(enginePath, sizeof enginePath, "c:\\chain%d\\", f);
            chain.push_back(new DirectoryWin32(String(enginePath), String(host.c_str())));
            fs.AddDirectory(chain.back(), false);
        }
        for (const String& n : names)  // the folders are read once before timing
            fs.ExistFile(n);
    }
    ~ChainFixture()
    {
        for (DirectoryWin32* d : chain)
            delete d;
        std::filesystem::remove_all(root);
    }
};

// Built on the first call and shared by both chain benchmarks, which call it before their timed
// loops; the folder is removed at program exit.
ChainFixture& Chain()
{
    static ChainFixture fixture;
    return fixture;
}

void BM_StatExactHostPath(benchmark::State& state)
{
    ChainFixture& f = Chain();
    for (auto _ : state) {
        int found = 0;
        struct stat st;
        for (const std::string& path : f.exactHost)
            found += stat(path.c_str(), &st) == 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(f.exactHost.size()));
}
BENCHMARK(BM_StatExactHostPath)->Unit(benchmark::kMillisecond);

void BM_ChainFindDirectoryForFile(benchmark::State& state)
{
    ChainFixture& f = Chain();
    for (auto _ : state) {
        int found = 0;
        for (const String& name : f.names)
            found += f.fs.FindDirectoryForFile(name) != nullptr;
        // All 4 * 2500 = 10,000 names exist, so any smaller count means the chain missed one and
        // the timing would be meaningless.
        if (found != int(f.names.size()))
            state.SkipWithError("a name was not found");
    }
    state.SetItemsProcessed(state.iterations() * int64_t(f.names.size()));
}
BENCHMARK(BM_ChainFindDirectoryForFile)->Unit(benchmark::kMillisecond);

// Members are destroyed in reverse order, so the handles go before the cache they were made with.
// The map holds bare pointers to the same entries.
struct CacheFixture {
    ConsoleCapture quiet;
    ObjCacheMgr cache;
    std::vector<Handle<BenchResource>> handles;
    std::vector<String> mixedCase;                          // asked names, in another case
    std::unordered_map<std::string, HandleObjectInfo*> map; // the reference

    CacheFixture()
    {
        MetaClassDescription* type = GetMetaClassDescription<BenchResource>();
        for (int i = 0; i < kCachedNames; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "Scene_%05d_Props.BRES", i);
            Handle<BenchResource> h(String{name});
            // The key is the name as the handle reports it. The reference lowers the asked name
            // before its find, so it hits only if this key is in lower case.
            map.emplace(std::string(h.GetObjectName().View()), h.GetHandleObjectInfo());
            handles.push_back(h);
            mixedCase.push_back(String(name));
        }
        (void)type;
    }
};

CacheFixture& Cache()
{
    static CacheFixture fixture;
    return fixture;
}

constexpr int kHitsPerBatch = 100000;

void BM_CacheFindOrAddHit(benchmark::State& state)
{
    CacheFixture& f = Cache();
    // Read after Cache() so that building the fixture is not counted. Over 3 iterations, 600,000
    // allocations in 300,000 hits would show as 2.0.
    const uint64_t newsBefore = gNews.load();
    for (auto _ : state) {
        uintptr_t sum = 0;
        // The index wraps at 10,000 names, so a batch asks for each one ten times.
        for (int i = 0; i < kHitsPerBatch; ++i)
            sum += uintptr_t(f.cache.FindOrAddCachedObject(f.mixedCase[size_t(i) % f.mixedCase.size()], nullptr).Get());
        benchmark::DoNotOptimize(sum);
    }
    state.counters["allocs_per_hit"] =
        double(gNews.load() - newsBefore) / double(state.iterations() * int64_t(kHitsPerBatch));
    state.SetItemsProcessed(state.iterations() * kHitsPerBatch);
}
BENCHMARK(BM_CacheFindOrAddHit)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapLowerCasedHit(benchmark::State& state)
{
    CacheFixture& f = Cache();
    std::string key;
    // A name such as "Scene_00042_Props.BRES" has 22 characters, so the reserved buffer is reused
    // for each key and the loop does not pay for an allocation.
    key.reserve(64);
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (int i = 0; i < kHitsPerBatch; ++i) {
            const String& name = f.mixedCase[size_t(i) % f.mixedCase.size()];
            key.assign(name.CStr(), name.Length());
            // Lowers ASCII letters only: 'S' (83) becomes 's' (115), and digits, '_' and '.' stay
            // as they are.
            for (char& c : key)
                c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
            auto it = f.map.find(key);
            // A miss adds zero and is not reported as an error.
            sum += uintptr_t(it == f.map.end() ? nullptr : it->second);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kHitsPerBatch);
}
BENCHMARK(BM_UnorderedMapLowerCasedHit)->Unit(benchmark::kMillisecond);

} // namespace
