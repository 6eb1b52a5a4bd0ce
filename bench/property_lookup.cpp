// Property lookup through parents. A set whose value comes from three parents up (child -> p1 ->
// p2 -> p3, each holding 100 int keys of its own) read with GetKeyValue<int>, against
// std::map<uint64_t,int>::find of the same keys in one map of all 400. Also an own-key read.
#include "foundation/ConsoleCapture.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Chain builds four linked sets and a map with the same keys and values once, and the three
// benchmarks read from it without changing it. An iteration makes 10,000 lookups by walking one
// list of 100 keys 100 times, and sums the values so that the reads have a visible result.
constexpr int kKeysPerSet = 100;
constexpr int kLookups = 10000;

struct Chain {
    ConsoleCapture mQuiet;
    ObjCacheMgr mCache;
    // Declared after mCache, so the handles are destroyed before the cache they came from.
    std::vector<Handle<PropertySet>> mSets;  // child first
    // Symbols are made from their strings during setup, which keeps that work out of the timed
    // loops.
    std::vector<Symbol> mTopKeys, mOwnKeys;
    std::map<uint64_t, int> mReference;

    Chain()
    {
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<PropertySet>();
        for (int s = 0; s < 4; ++s) {
            auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
            const std::string name = "set" + std::to_string(s) + ".prop";
            mSets.emplace_back(mCache.AddCachedObject<PropertySet>(String(name.c_str()), set));
            mSets.back().GetHandleObjectInfo()->SetNonPurgable(true);
            for (int k = 0; k < kKeysPerSet; ++k) {
                const std::string key = "key " + std::to_string(s) + "/" + std::to_string(k);
                const Symbol symbol(key.c_str());
                set->SetKeyValue(symbol, k);
                // Values run from 0 to 99 in each set, so one pass over a set's keys adds 4950 and
                // the map benchmark's 100 passes sum to 495000.
                mReference[symbol.mCrc64] = k;
                (s == 3 ? mTopKeys : mOwnKeys).push_back(symbol);
            }
            // Set s becomes the parent of set s - 1, so set 0 reaches the keys of set 3 in three
            // steps.
            if (s > 0)
                mSets[size_t(s - 1)]->AddParent(mSets.back(), false);
        }
        // Sets 0, 1 and 2 all added their keys, 300 in total; the first 100 are the child's own,
        // and the cut keeps just those.
        mOwnKeys.resize(kKeysPerSet);
        PropertySet::ProcessAllModified();
    }
};

Chain& TheChain()
{
    static Chain sChain;
    return sChain;
}

void BM_PropertyLookupThroughThreeParents(benchmark::State& state)
{
    Chain& chain = TheChain();
    // Fetched once outside the loop, so resolving the handle is not timed.
    PropertySet* child = chain.mSets[0].GetObject();
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kLookups; ++i) {
            int value = 0;
            child->GetKeyValue(chain.mTopKeys[size_t(i % kKeysPerSet)], value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_PropertyLookupOwnKey(benchmark::State& state)
{
    Chain& chain = TheChain();
    PropertySet* child = chain.mSets[0].GetObject();
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kLookups; ++i) {
            int value = 0;
            child->GetKeyValue(chain.mOwnKeys[size_t(i % kKeysPerSet)], value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_StdMapFind(benchmark::State& state)
{
    Chain& chain = TheChain();
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kLookups; ++i) {
            auto it = chain.mReference.find(chain.mTopKeys[size_t(i % kKeysPerSet)].mCrc64);
            sum += it != chain.mReference.end() ? it->second : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

} // namespace

BENCHMARK(BM_StdMapFind);
BENCHMARK(BM_PropertyLookupOwnKey);
BENCHMARK(BM_PropertyLookupThroughThreeParents);
