#pragma once
// The table behind RenderObject_Text::GetWordWidth during one measuring pass (layout, pages,
// height, line count, width). The first pass on an object builds it in one walk of the text and
// owns it; passes started inside it use the same table. Nothing may change the text, font or
// kerning while a pass runs.

#include "render/text/RenderObject_Text.h"

#include <vector>

struct RenderObject_Text::WordWidths {
    // Sum of the widths before each position, kept in double so that differences of it are the
    // sums a walk would add up.
    std::vector<double> mBefore;
    // Where the walk of GetWordWidth from each position stops.
    std::vector<int32_t> mEnd;
    // What a word that stops at a soft hyphen adds: the hyphen shown when the line breaks there.
    float mHyphenWidth = 0.0f;
};

class RenderObject_Text::WordWidthPass {
public:
    explicit WordWidthPass(const RenderObject_Text& text);
    ~WordWidthPass();
    WordWidthPass(const WordWidthPass&) = delete;
    WordWidthPass& operator=(const WordWidthPass&) = delete;

private:
    const RenderObject_Text& mText;
    WordWidths mTable;
    bool mbOwner = false;
};
