#pragma once
// Bitmap fonts made from a font file through FreeType: the printable ASCII characters at a pixel
// size, each in a cell of its advance by the line height with the glyph on the baseline, and a
// question mark as glyph 0 for every code without a glyph of its own, packed onto the smallest
// square page that holds them.

#include "render/text/Font.h"

#include <string>

// False with the reason when the file is no font FreeType reads, the size is out of range or the
// characters do not fit the largest page.
bool BuildBitmapFont(const char* fontFile, int pixelSize, const char* name, Font& font, std::string& error);

constexpr int kMinFontPixelSize = 4;
constexpr int kMaxFontPixelSize = 256;
