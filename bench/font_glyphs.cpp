// Glyph lookup for text layout: Font::GetGlyph for every character of a 10,000-character text
// (printable ASCII and some Latin-1, with a few codes whose glyphs have no width) against direct
// indexing of the glyph array by the character's byte, in the same run, and against direct
// indexing that makes the same zero-width test inline (what the fallback itself costs). Each adds
// up the glyph widths so that the lookups are used.
#include "render/text/Font.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

constexpr int kCharacters = 10000;

struct Text {
    Font mFont;
    std::string mText;

    Text()
    {
        for (int code = 0; code < 256; ++code) {
            Font::GlyphInfo glyph;
            glyph.mTexturePage = code / 128;
            // Control codes and every 17th code have no glyph of their own.
            const float width = code < 32 || code % 17 == 0 ? 0.0f : 0.01f + float(code % 7) * 0.001f;
            const float left = float(code % 16) / 16.0f;
            glyph.mGlyph = TRect<float>(left, left + width, float(code / 16) / 16.0f, float(code / 16 + 1) / 16.0f);
            mFont.mGlyphInfo.AppendElement(glyph);
        }
        uint32_t state = 12345;
        for (int i = 0; i < kCharacters; ++i) {
            state = state * 1664525u + 1013904223u;
            const uint32_t pick = (state >> 8) % 100;
            mText.push_back(char(pick < 90 ? 32 + pick % 95 : 160 + pick % 96));
        }
    }
};

Text& Shared()
{
    static Text sText;
    return sText;
}

void BM_DirectIndex(benchmark::State& state)
{
    Text& text = Shared();
    const Font::GlyphInfo* glyphs = text.mFont.mGlyphInfo.begin();
    for (auto _ : state) {
        float width = 0.0f;
        for (char c : text.mText) {
            const Font::GlyphInfo& glyph = glyphs[uint8_t(c)];
            width += glyph.mGlyph.right - glyph.mGlyph.left;
        }
        benchmark::DoNotOptimize(width);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_DirectIndex);

void BM_DirectIndexWithFallback(benchmark::State& state)
{
    Text& text = Shared();
    const Font::GlyphInfo* glyphs = text.mFont.mGlyphInfo.begin();
    for (auto _ : state) {
        float width = 0.0f;
        for (char c : text.mText) {
            const Font::GlyphInfo* glyph = glyphs + uint8_t(c);
            if (glyph->mGlyph.right - glyph->mGlyph.left == 0.0f)
                glyph = glyphs;
            width += glyph->mGlyph.right - glyph->mGlyph.left;
        }
        benchmark::DoNotOptimize(width);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_DirectIndexWithFallback);

void BM_GetGlyph(benchmark::State& state)
{
    Text& text = Shared();
    for (auto _ : state) {
        float width = 0.0f;
        for (char c : text.mText) {
            const Font::GlyphInfo* glyph = text.mFont.GetGlyph(uint8_t(c));
            width += glyph->mGlyph.right - glyph->mGlyph.left;
        }
        benchmark::DoNotOptimize(width);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_GetGlyph);

} // namespace
