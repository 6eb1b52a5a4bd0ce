// DictionaryMatchSubString's search (the longest listed word inside a 40-character text) over the
// engine's word list of 50,000 words against the same search over a std::unordered_set of them.
#include "script/Dictionary.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kWordCount = 50000;

// Distinct words of 3 to 6 upper-case letters, the same every run.
const std::vector<std::string>& Words()
{
    static const std::vector<std::string> sWords = [] {
        std::vector<std::string> words;
        std::unordered_set<std::string> seen;
        uint32_t state = 12345;
        while (int(words.size()) < kWordCount) {
            state = state * 1664525u + 1013904223u;
            std::string word(3 + (state >> 16) % 4, ' ');
            for (char& c : word) {
                state = state * 1664525u + 1013904223u;
                c = char('A' + (state >> 16) % 26);
            }
            if (seen.insert(word).second)
                words.push_back(word);
        }
        return words;
    }();
    return sWords;
}

const Dictionary& EngineList()
{
    static Dictionary sDictionary;
    if (!sDictionary.IsLoaded()) {
        const std::vector<uint8_t> bytes = Dictionary::Encode(Words());
        sDictionary.LoadBytes(bytes.data(), bytes.size());
    }
    return sDictionary;
}

// The texts: one whose longest word has 5 letters, one where only 3-letter words match.
const char* const kTexts[] = {"the quick brown fox jumps over the lazy ", "zq xj vw kq zx jq wv xk qz jx vq kw zj x"};

// The same search as the engine's: upper-cased text, lengths that a word can have from the longest
// down, leftmost first, no start at a space.
bool ReferenceSearch(const std::unordered_set<std::string>& words, std::string text, int minimum, std::string& found)
{
    for (char& c : text)
        c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    const size_t lowest = size_t(std::max(minimum, 3));
    for (size_t length = std::min<size_t>(text.size(), 6); length >= lowest; --length) {
        for (size_t at = 0; at + length <= text.size(); ++at) {
            if (text[at] != ' ' && words.count(text.substr(at, length)) != 0) {
                found = text.substr(at, length);
                return true;
            }
        }
    }
    return false;
}

void DictionaryMatchSubString(benchmark::State& state)
{
    const Dictionary& dictionary = EngineList();
    const std::string_view text = kTexts[state.range(0)];
    String found;
    for (auto _ : state)
        benchmark::DoNotOptimize(dictionary.MatchSubString(text, 3, found));
    state.SetLabel(found.c_str());
}

void UnorderedSetSearch(benchmark::State& state)
{
    const std::unordered_set<std::string> words(Words().begin(), Words().end());
    const std::string text = kTexts[state.range(0)];
    std::string found;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferenceSearch(words, text, 3, found));
    state.SetLabel(found);
}

} // namespace

BENCHMARK(DictionaryMatchSubString)->Arg(0)->Arg(1);
BENCHMARK(UnorderedSetSearch)->Arg(0)->Arg(1);
