#pragma once
// Bitmap fonts made from a font file through FreeType: the printable ASCII characters and any
// others asked for at a pixel size, each as its cell (its advance by the line height, the
// baseline under the ascender) and its whole bitmap placed against the cell where FreeType
// places it (past the advance, above the ascender, below the descender), and a question mark as
// glyph 0 for every code without a glyph of its own, packed onto the smallest square page that
// holds them. A glyph's code is its character's
// (Unicode) code, as the engine finds it in a UTF-8 text.

#include "render/text/Font.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// False with the reason when the file is no font FreeType reads, the size is out of range, the
// font draws no letter at that size (a font of pictures) or the characters do not fit the
// largest page. The further characters the font file has no glyph for
// are left out (they draw as glyph 0) and listed in missing.
bool BuildBitmapFont(const char* fontFile, int pixelSize, const char* name, const std::set<int32_t>& further,
                     Font& font, std::vector<int32_t>& missing, std::string& error);

// The highest character code a font takes: its glyphs are a table up to the highest code.
constexpr int32_t kMaxFontCode = 0xFFFF;

constexpr int kMinFontPixelSize = 4;
constexpr int kMaxFontPixelSize = 256;
