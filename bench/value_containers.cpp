// Reading the value types' keyed containers from a stream in memory: a 100,000-entry
// Map<Symbol,bool> and a 100,000-element Set<int>, each against taking the same bytes apart by
// hand and inserting them into std::map and std::set. Goal: within 1.5x of the reference.
#include "BenchStreams.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <set>

namespace {

constexpr int kCount = 100000;

using SymbolFlags = Map<Symbol, bool, std::less<Symbol>>;
using IntSet = Set<int, std::less<int>>;

struct Streams {
    std::vector<uint8_t> flags;
    int flagsBody = 0;
    std::vector<uint8_t> ints;
    int intsBody = 0;
};

// Both files in the plain form, written once by the engine's own writers. Keys are spread over
// the whole 64-bit range so that the tree sees them out of order.
const Streams& GetStreams()
{
    static const Streams sStreams = [] {
        Meta::InitializeTypes();
        BenchFolder folder("zarn-bench-value-containers");
        Streams s;
        SymbolFlags flags;
        IntSet ints;
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < kCount; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            flags[Symbol::FromCrc64(x)] = (x & 1) != 0;
            // An odd multiplier is one-to-one modulo 2^32: every value is new.
            ints.insert(int(uint32_t(i) * 2654435761u));
        }
        s.flags = bench::StreamFile(folder, [&](MetaStream& out) {
            Meta::PerformOperation(&flags, GetMetaClassDescription<SymbolFlags>(), nullptr, eMetaOp_Serialize, &out);
        }, false, &s.flagsBody);
        s.ints = bench::StreamFile(folder, [&](MetaStream& out) {
            Meta::PerformOperation(&ints, GetMetaClassDescription<IntSet>(), nullptr, eMetaOp_Serialize, &out);
        }, false, &s.intsBody);
        return s;
    }();
    return sStreams;
}

template <class C>
void ReadThroughStream(benchmark::State& state, const std::vector<uint8_t>& file)
{
    MetaClassDescription* type = GetMetaClassDescription<C>();
    for (auto _ : state) {
        auto* memory = new FileMemory();
        memory->Write(file.data(), int(file.size()));
        memory->Seek(0, FileInterface::kSeekSet);
        MetaStream stream;
        stream.OpenRead(memory, String("file.bin"));
        C container;
        if (Meta::PerformOperation(&container, type, nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Succeed ||
            container.GetNumElements() != state.range(0))
            state.SkipWithError("the stream did not read back");
        benchmark::DoNotOptimize(container.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadSymbolBoolMap(benchmark::State& state)
{
    ReadThroughStream<SymbolFlags>(state, GetStreams().flags);
}
BENCHMARK(BM_ReadSymbolBoolMap)->Arg(kCount)->Unit(benchmark::kMillisecond);

// The reference: the same body taken apart in place, each key's 64-bit value and its bool
// inserted into a std::map. The entry size is measured from the written body.
void BM_StdMapInsertSameData(benchmark::State& state)
{
    const Streams& s = GetStreams();
    const size_t entry = size_t(s.flagsBody - 4) / kCount;
    for (auto _ : state) {
        // The same copy of the file that the stream reader starts with.
        std::vector<uint8_t> copy(s.flags);
        const uint8_t* body = copy.data() + (copy.size() - size_t(s.flagsBody));
        std::map<uint64_t, bool> map;
        int32_t count;
        std::memcpy(&count, body, 4);
        const uint8_t* p = body + 4;
        for (int32_t i = 0; i < count; ++i, p += entry) {
            uint64_t key;
            std::memcpy(&key, p, 8);
            map[key] = p[entry - 1] != 0;
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdMapInsertSameData)->Arg(kCount)->Unit(benchmark::kMillisecond);

void BM_ReadIntSet(benchmark::State& state)
{
    ReadThroughStream<IntSet>(state, GetStreams().ints);
}
BENCHMARK(BM_ReadIntSet)->Arg(kCount)->Unit(benchmark::kMillisecond);

void BM_StdSetInsertSameData(benchmark::State& state)
{
    const Streams& s = GetStreams();
    for (auto _ : state) {
        std::vector<uint8_t> copy(s.ints);
        const uint8_t* body = copy.data() + (copy.size() - size_t(s.intsBody));
        std::set<int> set;
        int32_t count;
        std::memcpy(&count, body, 4);
        for (int32_t i = 0; i < count; ++i) {
            int32_t value;
            std::memcpy(&value, body + 4 + 4 * size_t(i), 4);
            set.insert(value);
        }
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdSetInsertSameData)->Arg(kCount)->Unit(benchmark::kMillisecond);

} // namespace
