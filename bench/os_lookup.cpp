// Case-insensitive name lookup along the data-folder chain against the host's own stat() of the
// exact path: 10k lookups of lower-cased engine names over four folders of mixed-case files.
#include "os/EnginePath.h"
#include "os/PathIndex.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kFolders = 4;
constexpr int kNamesPerFolder = 2500;

struct Fixture {
    std::string root;
    std::vector<std::string> chain;          // engine form, lower-cased, as the engine holds them
    std::vector<std::string> engineNames;    // lower-cased names, spread over the four folders
    std::vector<std::string> tailNames;      // lower-cased names that only the last folder holds
    std::vector<std::string> exactHost;      // the exact host paths of engineNames
    std::vector<std::string> fullEngine;     // folder + name, as one engine path

    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarn-bench-XXXXXX").string();
        root = mkdtemp(pattern.data());
        const char* folders[kFolders] = {"Game/Pack/Localized/English", "Game/Pack/Default", "Game/Pack/Archives",
                                         "Game/User/Saves"};
        for (int f = 0; f < kFolders; ++f) {
            std::string host = root + "/" + folders[f];
            std::filesystem::create_directories(host);
            chain.push_back(os::LowerAscii(os::ToEngineSeparators(host)) + "\\");
            for (int i = 0; i < kNamesPerFolder; ++i) {
                char name[64];
                std::snprintf(name, sizeof name, "Resource_%d_%04d.Prop", f, i);
                std::ofstream(host + "/" + name) << "x";
                engineNames.push_back(os::LowerAscii(name));
                exactHost.push_back(host + "/" + name);
                fullEngine.push_back(chain.back() + os::LowerAscii(name));
                if (f == kFolders - 1)
                    for (int copy = 0; copy < kFolders; ++copy)
                        tailNames.push_back(os::LowerAscii(name));
            }
        }
    }
    ~Fixture() { std::filesystem::remove_all(root); }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void ChainLookup(benchmark::State& state, const std::vector<std::string>& names)
{
    Fixture& fixture = GetFixture();
    os::PathIndex index;
    std::vector<std::string_view> chain(fixture.chain.begin(), fixture.chain.end());
    std::string host;
    for (const std::string& name : names)  // first reads of the folders are not what is measured
        index.FindInFolders(chain, name, &host);
    for (auto _ : state) {
        for (const std::string& name : names) {
            int found = index.FindInFolders(chain, name, &host);
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

void BM_ChainLookupSpread(benchmark::State& state) { ChainLookup(state, GetFixture().engineNames); }
void BM_ChainLookupAllInLastFolder(benchmark::State& state) { ChainLookup(state, GetFixture().tailNames); }

void BM_ResolveFullEnginePath(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    os::PathIndex index;
    std::string host;
    for (const std::string& path : fixture.fullEngine)
        index.Resolve(path, os::Lookup::Existing, host);
    for (auto _ : state) {
        for (const std::string& path : fixture.fullEngine) {
            auto error = index.Resolve(path, os::Lookup::Existing, host);
            benchmark::DoNotOptimize(error);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.fullEngine.size()));
}

// The reference: the host's own lookup of a path whose exact case is already known.
void BM_StatExactHostPath(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    struct stat st {};
    for (auto _ : state) {
        for (const std::string& path : fixture.exactHost) {
            int result = stat(path.c_str(), &st);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.exactHost.size()));
}

}  // namespace

BENCHMARK(BM_StatExactHostPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainLookupSpread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainLookupAllInLastFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveFullEnginePath)->Unit(benchmark::kMillisecond);
