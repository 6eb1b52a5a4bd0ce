#include "foundation/TextBuffer.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"

#include <cstring>

namespace {
constexpr uintptr_t kLineAlign = alignof(TextBuffer::Line);

char* AlignUp(char* p)
{
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<char*>((v + kLineAlign - 1) & ~(kLineAlign - 1));
}

// Bytes a line record with the given mLength occupies, terminator included.
size_t RecordBytes(int length)
{
    return sizeof(TextBuffer::Line) + size_t(length);
}
}

bool TextBuffer::Init(uint32_t blockBytes)
{
    Release();
    if (blockBytes < sizeof(Line) + 2) {
        ConsoleLine(0, nullptr) << "TextBuffer: a block of " << blockBytes << " bytes cannot hold a line";
        return false;
    }
    char* block = static_cast<char*>(GetHeap().Alloc(blockBytes));
    if (block == nullptr)
        return false;  // the heap has said so
    std::memset(block, 0, blockBytes);
    mpStart = block;
    mpEnd = block + blockBytes;
    mSize = blockBytes;
    mpCurrent = MakeEmptyLine(mpStart);
    mpOldest = mpCurrent;
    mpPrevious = nullptr;
    return true;
}

void TextBuffer::Release()
{
    GetHeap().Free(mpStart);
    mpStart = mpEnd = nullptr;
    mSize = 0;
    mpCurrent = mpOldest = mpPrevious = nullptr;
}

uint32_t TextBuffer::GetMaxLineLength() const
{
    return mpStart == nullptr ? 0 : uint32_t(mSize - sizeof(Line) - 1);
}

TextBuffer::Line* TextBuffer::MakeEmptyLine(char* at)
{
    Line* line = reinterpret_cast<Line*>(at);
    line->mLength = 1;
    line->mFlags = 0;
    line->mpChannel = nullptr;
    line->mLevel = 0;
    line->mpNext = nullptr;
    line->GetText()[0] = '\0';
    return line;
}

// Lines lie in the block in age order from just above the current line round to just below it,
// so the ones that new text runs into are always the oldest.
void TextBuffer::DropLinesOverlapping(const char* from, const char* to)
{
    while (mpOldest != mpCurrent) {
        const char* at = reinterpret_cast<const char*>(mpOldest);
        if (at < from || at >= to)
            break;
        DropOldest();
    }
}

// Before writing wraps to the block start, the lines left above the writing point (the oldest of
// all) go, so that age order and block order stay the same.
void TextBuffer::DropLinesAbove(const char* at)
{
    while (mpOldest != mpCurrent && reinterpret_cast<const char*>(mpOldest) > at)
        DropOldest();
}

void TextBuffer::DropOldest()
{
    if (mpOldest == mpPrevious)
        mpPrevious = nullptr;
    mpOldest = mpOldest->mpNext;
}

void TextBuffer::PutChar(char c)
{
    if (mpCurrent == nullptr)
        return;
    if (c != '\n') {
        Append(&c, 1);
        return;
    }
    Line* ended = mpCurrent;
    char* next = AlignUp(ended->GetText() + ended->mLength);
    if (next + RecordBytes(1) > mpEnd) {
        DropLinesAbove(reinterpret_cast<char*>(ended));
        next = mpStart;
    }
    DropLinesOverlapping(next, next + RecordBytes(1));
    if (next == reinterpret_cast<char*>(ended)) {
        // The ended line filled the block; the new line takes its place.
        mpOldest = nullptr;
        mpPrevious = nullptr;
    } else {
        ended->mpNext = reinterpret_cast<Line*>(next);
        mpPrevious = ended;
    }
    mpCurrent = MakeEmptyLine(next);
    if (mpOldest == nullptr)
        mpOldest = mpCurrent;
}

void TextBuffer::Append(const char* chars, size_t count)
{
    Line* line = mpCurrent;
    if (line == nullptr || count == 0)
        return;
    char* start = reinterpret_cast<char*>(line);
    if (start + RecordBytes(line->mLength) + count > mpEnd && start != mpStart) {
        // The line reaches the block end: its text so far moves to the block start, over the
        // oldest lines, and goes on there.
        const size_t bytes = RecordBytes(line->mLength);
        DropLinesAbove(start);
        DropLinesOverlapping(mpStart, mpStart + bytes + 1);
        std::memmove(mpStart, start, bytes);
        mpCurrent = reinterpret_cast<Line*>(mpStart);
        if (mpOldest == line)
            mpOldest = mpCurrent;
        if (mpPrevious != nullptr)
            mpPrevious->mpNext = mpCurrent;
        line = mpCurrent;
        start = mpStart;
    }
    // A line that fills the whole block keeps its beginning.
    const size_t room = size_t(mpEnd - start) - RecordBytes(line->mLength);
    if (count > room)
        count = room;
    if (count == 0)
        return;
    char* text = line->GetText();
    DropLinesOverlapping(start, text + line->mLength + count);
    std::memcpy(text + line->mLength - 1, chars, count);
    line->mLength += int(count);
    text[line->mLength - 1] = '\0';
}
