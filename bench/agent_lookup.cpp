// Agent::FindAgent over 10,000 agents against std::unordered_map<std::string, Agent*> keyed by the
// lower-cased name, in the same run. Names are mixed case ("Guard_Room12_Agent0042"); every
// lookup asks in capitals. The reference lower-cases the query into a std::string first ("lower
// then find"), as a caller of such a map must; "find only" is given the lower-cased query ready.
#include "foundation/ConsoleCapture.h"
#include "scene/Agent.h"
#include "scene/NodePool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kAgents = 10000;
constexpr int kLookups = 10000;

struct Agents {
    ConsoleCapture mQuiet;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<std::string> mQueries;       // capitals
    std::vector<std::string> mLowerQueries;  // lower case
    std::unordered_map<std::string, Agent*> mReference;

    Agents()
    {
        NodePool::Create();
        for (int i = 0; i < kAgents; ++i) {
            const std::string name = "Guard_Room" + std::to_string(i % 97) + "_Agent" + std::to_string(i);
            mAgents.push_back(Agent::Create(String(name.c_str()), nullptr));
            std::string lower = name, upper = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
            mReference[lower] = mAgents.back().Get();
            mQueries.push_back(upper);
            mLowerQueries.push_back(lower);
        }
        // A fixed scattered order, the same for both.
        for (size_t i = 0; i < mQueries.size(); ++i) {
            const size_t j = (i * 7919) % mQueries.size();
            std::swap(mQueries[i], mQueries[j]);
            std::swap(mLowerQueries[i], mLowerQueries[j]);
        }
    }
};

Agents& TheAgents()
{
    static Agents sAgents;
    return sAgents;
}

void BM_FindAgent(benchmark::State& state)
{
    Agents& agents = TheAgents();
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i)
            benchmark::DoNotOptimize(Agent::FindAgent(agents.mQueries[size_t(i)]).Get());
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_UnorderedMapLowerThenFind(benchmark::State& state)
{
    Agents& agents = TheAgents();
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i) {
            std::string key = agents.mQueries[size_t(i)];
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            auto it = agents.mReference.find(key);
            benchmark::DoNotOptimize(it != agents.mReference.end() ? it->second : nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_UnorderedMapFindOnly(benchmark::State& state)
{
    Agents& agents = TheAgents();
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i) {
            auto it = agents.mReference.find(agents.mLowerQueries[size_t(i)]);
            benchmark::DoNotOptimize(it != agents.mReference.end() ? it->second : nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

} // namespace

BENCHMARK(BM_UnorderedMapLowerThenFind);
BENCHMARK(BM_UnorderedMapFindOnly);
BENCHMARK(BM_FindAgent);
