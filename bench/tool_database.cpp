// Quote escaping for SQL text over 4 KB texts: ToolDatabase::EscapeQuotes against a plain
// std::string loop that doubles quotes and stops at the same length.
#include "app/preferences/ToolDatabase.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// 4000 letters, every n-th a quote (none for 0).
std::string MakeText(int quoteEvery)
{
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += quoteEvery > 0 && i % quoteEvery == quoteEvery - 1 ? '\'' : char('a' + i % 26);
    return text;
}

void BM_EscapeQuotes(benchmark::State& state)
{
    const String text(MakeText(int(state.range(0))).c_str());
    String result;
    for (auto _ : state) {
        ToolDatabase::EscapeQuotes(text, result);
        benchmark::DoNotOptimize(result.CStr());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.Length());
}

void BM_StdStringEscape(benchmark::State& state)
{
    const std::string text = MakeText(int(state.range(0)));
    std::string result;
    for (auto _ : state) {
        result.clear();
        for (char c : text) {
            if (result.size() >= ToolDatabase::kEscapeStopAt)
                break;
            result.push_back(c);
            if (c == '\'')
                result.push_back('\'');
        }
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_StdStringEscape)->Arg(0)->Arg(20)->Arg(2);
BENCHMARK(BM_EscapeQuotes)->Arg(0)->Arg(20)->Arg(2);

}  // namespace
