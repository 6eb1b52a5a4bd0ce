// String against std::string: building paths by appending, and searching a longer text.
#include "foundation/String.h"
#include "foundation/StringHeap.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A fresh string is built in each iteration, so growth from empty and the final release are both
// timed. Each piece adds eight characters and then one: 16 pieces make 144 characters, 256 make
// 2,304.
template <typename S>
void Append(benchmark::State& state)
{
    const int pieces = int(state.range(0));
    for (auto _ : state) {
        S s;
        for (int i = 0; i < pieces; ++i) {
            s += "segment/";
            s += 'x';
        }
        benchmark::DoNotOptimize(s.data());
    }
    // Two appends per piece, so the item rate is appends per second: 16 pieces count as 32 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * pieces * 2);
}

template <typename S>
void ShortCopy(benchmark::State& state)
{
    // Made outside the loop, so only the copy and its destruction are timed.
    const S name("AgentName_01");
    for (auto _ : state) {
        S copy(name);
        benchmark::DoNotOptimize(copy.data());
    }
}

template <typename S>
void Find(benchmark::State& state)
{
    S text;
    // Blocks of 16 characters: an argument of 64 gives four blocks, and 70 characters once the
    // needle is added. Each block holds an 'n' followed by 'o', so the search meets a false start
    // in every block before the match at the very end.
    for (int i = 0; i < int(state.range(0)) / 16; ++i)
        text += "abcdefghijklmno/";
    text += "needle";
    for (auto _ : state)
        benchmark::DoNotOptimize(text.find("needle"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The engine's names for the standard operations.
struct EngineString : String {
    using String::String;
    const char* data() const { return Data(); }
    uint32_t size() const { return Length(); }
    uint32_t find(const char* s) const { return Find(s); }
};

} // namespace

BENCHMARK_TEMPLATE(Append, EngineString)->Name("StringAppend")->Arg(16)->Arg(256);
// The same with the heap's thread checks off: the heap as a build without thread support has it.
template <typename S>
void AppendUnguarded(benchmark::State& state)
{
    // The switch surrounds the whole run, so each string is allocated and freed under the same
    // setting, and it is set back before the next benchmark.
    StringHeap::SetUnguardedForBenchmark(true);
    Append<S>(state);
    StringHeap::SetUnguardedForBenchmark(false);
}
BENCHMARK_TEMPLATE(AppendUnguarded, EngineString)->Name("StringAppendUnguarded")->Arg(16)->Arg(256);
BENCHMARK_TEMPLATE(Append, std::string)->Name("StdStringAppend")->Arg(16)->Arg(256);
BENCHMARK_TEMPLATE(ShortCopy, EngineString)->Name("StringShortCopy");
BENCHMARK_TEMPLATE(ShortCopy, std::string)->Name("StdStringShortCopy");
BENCHMARK_TEMPLATE(Find, EngineString)->Name("StringFind")->Arg(64)->Arg(4096);
BENCHMARK_TEMPLATE(Find, std::string)->Name("StdStringFind")->Arg(64)->Arg(4096);
