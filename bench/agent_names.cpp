// A scene's agent names listed in byte order (what SceneGetAgentNames returns), at N and 10N
// agent informations, for each mix of names a game may hold:
//   lower      "crate1", "crate2", ... (the case of the name map's own keys)
//   upper      "CRATE1", ... (first bytes and later ones in the other case)
//   mixed      "C" and four letters of mixed case ("CqWeR"): every name shares its first byte and
//              the case differs before the names do, so the map's folded order is far from byte order
//   accented   a capital or small letter past ASCII first, then letters of mixed case
//   empty      the lower mix and one empty name, which only a scene file can hold
// - BM_AgentNames/<mix>/N: the listing, 5 times, in time;
// - BM_AgentNameInstructions/<mix>/N: instructions of the same five listings, counted by callgrind
//   over this program's own run; "names_M" millions, on the 10N run "names_x" the ratio to the
//   N run's (linear: 10x; goal: at most 12x).
#include "Callgrind.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const kMixes[] = {"lower", "upper", "mixed", "accented", "empty"};
constexpr int kListings = 5;

// Four letters naming i (26^4 names), each letter's case drawn from a hash of i.
std::string Letters(int i)
{
    const uint32_t cases = uint32_t(i) * 2654435761u;
    std::string letters;
    for (int k = 0; k < 4; ++k) {
        const char letter = char('a' + i % 26);
        i /= 26;
        letters += (cases >> (8 + k)) & 1u ? char(letter - 'a' + 'A') : letter;
    }
    return letters;
}

std::string Name(int mix, int i)
{
    switch (mix) {
    case 1: return "CRATE" + std::to_string(i);
    case 2: return "C" + Letters(i);
    case 3: return ((uint32_t(i) * 2246822519u) >> 20 & 1u ? "\xC3\x89" : "\xC3\xA9") + Letters(i);
    default: return "crate" + std::to_string(i);
    }
}

Scene* MakeScene(int mix, int count)
{
    static ObjCacheMgr* sCache = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        return new ObjCacheMgr();
    }();
    static Handle<PropertySet> sClass = [] {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        return Handle<PropertySet>(sCache->AddCachedObject<PropertySet>(String("crate.prop"), set));
    }();
    auto* scene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
    const std::string sceneName = std::string("names_") + kMixes[mix] + std::to_string(count);
    scene->SetName(String(sceneName.c_str()));
    sCache->AddCachedObject<Scene>(String((sceneName + ".scene").c_str()), scene);
    for (int i = 0; i < count; ++i)
        scene->AddAgent(String(Name(mix, i).c_str()), sClass);
    if (mix == 4)
        scene->AddAgent(String(), sClass);
    return scene;
}

// The counted run looks here.
[[gnu::noinline]] size_t ListNames(const Scene& scene)
{
    size_t listed = 0;
    std::vector<std::string> names;
    for (int k = 0; k < kListings; ++k) {
        scene.GetAgentNamesInByteOrder(names);
        listed += names.size();
    }
    return listed;
}

void BM_AgentNames(benchmark::State& state)
{
    const int mix = int(state.range(0));
    const int count = int(state.range(1));
    const Scene* scene = MakeScene(mix, count);
    size_t listed = 0;
    for (auto _ : state)
        listed = ListNames(*scene);
    state.SetLabel(kMixes[mix]);
    state.counters["listed"] = double(listed) / kListings;
}
BENCHMARK(BM_AgentNames)->ArgsProduct({{0, 1, 2, 3, 4}, {2000, 20000}})->Iterations(1)->Unit(benchmark::kMillisecond);

std::map<int, double> gFirst;  // the N run's counts, by mix

void BM_AgentNameInstructions(benchmark::State& state)
{
    if (access(callgrind::kValgrind, X_OK) != 0)
        return state.SkipWithError("valgrind is not installed (run scripts/setup)");
    const int mix = int(state.range(0));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    callgrind::Profile profile;
    for (auto _ : state)
        profile = callgrind::Profiled(self + " --benchmark_filter='^BM_AgentNames/" + std::to_string(mix) + "/" +
                                          std::to_string(state.range(1)) + "/'",
                                      "(anonymous namespace)::ListNames(Scene const&)");
    if (profile.mCollected < 0)
        return state.SkipWithError("the counted run failed");
    state.SetLabel(kMixes[mix]);
    state.counters["names_M"] = profile.mCollected * 1e-6;
    if (gFirst.count(mix) == 0)
        gFirst[mix] = profile.mCollected;
    else if (gFirst[mix] > 0)
        state.counters["names_x"] = profile.mCollected / gFirst[mix];
}
BENCHMARK(BM_AgentNameInstructions)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {2000, 20000}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
