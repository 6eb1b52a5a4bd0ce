#pragma once
// A font file's glyph ink that no font writer makes (a rectangle that is no number, of negative
// size, past its page, or far from its glyph) is not drawn: that glyph draws as its rectangle, as
// in a font without ink, and the font is named once per kind of fault as it loads.

class Font;
class String;

void MendGlyphInk(Font& font, const String& fileName);
