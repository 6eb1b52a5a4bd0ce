// Acting commands and rules, against what they stand on. Parsing 10,000 dialog commands is set
// against splitting the same texts at spaces and commas (goal: within 5x, and no heap request per
// word once warm); running a set of 1,000 rules against the same key comparisons over a std::map
// (goal: within 3x).
#include "HeapRequests.h"

#include "chore/ActingCommandSequence.h"
#include "chore/Rule.h"
#include "chore/Rules.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Times two pairs over shared data: command texts through a bare splitter and through the sequence
// parser, then rule keys through a std::map and through the rule set. The texts, the engine and
// the rule set are function-local statics made on first use, and the benchmarks ask for what they
// need before their timed loops. The rule set asks for the engine itself, because its property set
// comes from a registered type and goes into the engine's cache. Both rule benchmarks start from
// data whose outputs already hold the values the rules would set.
constexpr int kCommands = 10000;
constexpr int kRules = 1000;

const std::vector<String>& Commands()
{
    static const std::vector<String> sCommands = [] {
        const char* kinds[] = {"look at cam", "pause 2.5", "stop look", "s 3", "very angry", "immediately",
                               "act, slightly, sad", "looking towards cam"};
        std::vector<String> out;
        // Text i is kind i % 8, so each kind appears 10000 / 8 = 1250 times.
        for (int i = 0; i < kCommands; ++i)
            out.emplace_back(kinds[i % 8]);
        return out;
    }();
    return sCommands;
}

struct Engine {
    Engine()
    {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        // Rules read the game's logic through the wiring, as in the game.
        JointWiring::Fill();
    }
    // Made before the constructor's body runs, so the cache exists when the types are initialized
    // and the wiring is filled.
    ObjCacheMgr mCache;
};

Engine& GetEngine()
{
    static Engine sEngine;
    return sEngine;
}

void BM_SplitCommands(benchmark::State& state)
{
    uint64_t words = 0;
    for (auto _ : state) {
        for (const String& text : Commands()) {
            std::string_view rest = text.View();
            while (!rest.empty()) {
                // A run of separators counts as one: after "act" the rest is ", slightly, sad",
                // and the comma and the space are skipped together.
                const size_t start = rest.find_first_not_of(" ,");
                if (start == std::string_view::npos)
                    break;
                rest.remove_prefix(start);
                const size_t end = rest.find_first_of(" ,");
                benchmark::DoNotOptimize(rest.substr(0, end));
                ++words;
                // For the last word end is npos. substr accepts that as "to the end", but
                // remove_prefix may not go past the view's size, so the whole rest is removed
                // instead.
                rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
            }
        }
    }
    // The eight kinds hold 3 + 2 + 2 + 2 + 2 + 1 + 3 + 3 = 18 words, so this comes to 1250 * 18 =
    // 22500.
    state.counters["words"] = double(words) / double(state.iterations());
}
BENCHMARK(BM_SplitCommands)->Unit(benchmark::kMillisecond);

void BM_ParseCommands(benchmark::State& state)
{
    GetEngine();
    ActingCommandSequence warm;
    // One parse ahead of the loop, so that what a first parse sets up is not counted among the
    // heap requests.
    warm.Parse(Commands()[0], String("Boris"));
    uint64_t requests = 0;
    uint64_t parsed = 0;
    for (auto _ : state) {
        // The difference takes in whatever the loop below requests, including for the sequence and
        // the name String made anew for each command.
        const uint64_t before = gHeapRequests.load();
        for (const String& text : Commands()) {
            ActingCommandSequence sequence;
            parsed += sequence.Parse(text, String("Boris")) ? 1 : 0;
        }
        requests += gHeapRequests.load() - before;
    }
    state.counters["parsed"] = double(parsed) / double(state.iterations());
    // Per iteration first, then per command: 20000 requests over 2 iterations give 20000 / 2 /
    // 10000 = 1.
    state.counters["heap/command"] = double(requests) / double(state.iterations()) / kCommands;
}
BENCHMARK(BM_ParseCommands)->Unit(benchmark::kMillisecond);

// Rule i tests "Key i" for false and sets "Out i" to true; the run after the first changes nothing.
struct RuleSet {
    RuleSet()
    {
        // Statics are destroyed in the reverse of the order in which they were completed. The
        // engine is completed inside this constructor, so its cache outlives the handle and the
        // rules held here.
        GetEngine();
        auto* logic = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        mLogic = Handle<PropertySet>(GetEngine().mCache.AddCachedObject<PropertySet>(String("bench_logic.prop"), logic));
        for (int i = 0; i < kRules; ++i) {
            const std::string key = "Key " + std::to_string(i);
            const std::string out = "Out " + std::to_string(i);
            logic->SetKeyValue(Symbol(key.c_str()), false);
            logic->SetKeyValue(Symbol(out.c_str()), true);
            // The map mirrors the property set key for key, so both benchmarks face the same
            // values.
            mReference[key] = false;
            mReference[out] = true;
            Rule* rule = mRules.AddRule(String(("Rule " + std::to_string(i)).c_str()));
            // The item is filed under the game logic's name and carries that name in mName too;
            // the action below is set up the same way.
            LogicGroup::LogicItem& condition = rule->mConditions.mItems[String(LogicGroup::kGameLogicName)];
            condition.mName = LogicGroup::kGameLogicName;
            condition.SetKeyValue(Symbol(key.c_str()), false);
            LogicGroup::LogicItem& action = rule->mActions.mItems[String(LogicGroup::kGameLogicName)];
            action.mName = LogicGroup::kGameLogicName;
            action.SetKeyValue(Symbol(out.c_str()), true);
            rule->SetLogicProps(mLogic);
            // Kept in the order the rules are added, so the map benchmark walks the keys in that
            // order.
            mKeys.push_back({key, out});
        }
    }
    Handle<PropertySet> mLogic;
    Rules mRules;
    std::map<std::string, bool> mReference;
    std::vector<std::pair<std::string, std::string>> mKeys;
};

RuleSet& GetRuleSet()
{
    static RuleSet sSet;
    return sSet;
}

void BM_MapComparisons(benchmark::State& state)
{
    RuleSet& set = GetRuleSet();
    for (auto _ : state) {
        int changed = 0;
        // Two lookups a rule, 2000 an iteration: "Key i" is found false, "Out i" is found already
        // true, and changed stays 0.
        for (const auto& [key, out] : set.mKeys) {
            auto condition = set.mReference.find(key);
            if (condition != set.mReference.end() && condition->second == false) {
                auto action = set.mReference.find(out);
                if (action != set.mReference.end() && action->second != true) {
                    action->second = true;
                    ++changed;
                }
            }
        }
        // Uses the result, so the compiler cannot drop the loop as having no effect.
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_MapComparisons)->Unit(benchmark::kMicrosecond);

void BM_ExecuteAll(benchmark::State& state)
{
    RuleSet& set = GetRuleSet();
    // One iteration runs the whole set, so a time of 500 microseconds would mean 0.5 for each
    // rule.
    for (auto _ : state)
        set.mRules.ExecuteAll();
}
BENCHMARK(BM_ExecuteAll)->Unit(benchmark::kMicrosecond);

} // namespace
