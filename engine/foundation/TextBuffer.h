#pragma once
// A fixed-size ring of text lines in one engine-heap block. The console assembles its current
// output line here; finished lines stay until newer text overwrites them, so the block also holds
// the most recent console history without ever allocating after Init.

#include <cstddef>
#include <cstdint>

class TextBuffer {
public:
    // One line record inside the block, followed directly by its zero-terminated text.
    struct Line {
        int mLength;            // characters of the text plus one (1 for an empty line)
        int mFlags;
        const char* mpChannel;  // stamped when the line ends
        int mLevel;             // stamped when the line ends
        Line* mpNext;           // the next newer line, or null for the current line

        char* GetText() { return reinterpret_cast<char*>(this + 1); }
        const char* GetText() const { return reinterpret_cast<const char*>(this + 1); }
    };

    TextBuffer() = default;
    ~TextBuffer() { Release(); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // False (with a console line) when the block cannot be had or cannot hold even one line.
    bool Init(uint32_t blockBytes);
    void Release();
    bool IsInitialized() const { return mpStart != nullptr; }

    // '\n' ends the current line and starts an empty one; any other character is appended.
    void PutChar(char c);
    // Appends characters other than '\n' at once, as PutChar would one by one.
    void Append(const char* chars, size_t count);

    Line* GetCurrentLine() { return mpCurrent; }
    const Line* GetCurrentLine() const { return mpCurrent; }
    // The oldest line still kept; follow mpNext to reach the current line.
    const Line* GetOldestLine() const { return mpOldest; }
    uint32_t GetBlockSize() const { return mSize; }

    // The longest text one line can hold: a longer line keeps its first characters.
    uint32_t GetMaxLineLength() const;

private:
    Line* MakeEmptyLine(char* at);
    void DropLinesOverlapping(const char* from, const char* to);
    void DropLinesAbove(const char* at);
    void DropOldest();

    char* mpStart = nullptr;
    char* mpEnd = nullptr;
    uint32_t mSize = 0;
    Line* mpCurrent = nullptr;
    Line* mpOldest = nullptr;
    Line* mpPrevious = nullptr;  // the line just before the current one, null when none is kept
};
