#pragma once
// Records every console line while it lives, so that a test can check what was reported. By
// default it also keeps the debugger output off stderr, since the failures it captures are
// provoked on purpose.

#include "foundation/ConsoleListener.h"
#include "foundation/DebugOutput.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class ConsoleCapture : public ConsoleListener {
public:
    struct Line {
        int level;
        std::string channel;  // empty when the line had none
        std::string text;
    };

    explicit ConsoleCapture(bool quiet = true)
        : mbOldEcho(DebugOutputGetEcho())
    {
        if (quiet)
            DebugOutputSetEcho(false);
    }
    ~ConsoleCapture() override { DebugOutputSetEcho(mbOldEcho); }

    void OnConsoleLine(int level, const char* channel, const char* text) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(Line{level, channel != nullptr ? channel : "", text});
    }

    std::vector<Line> Lines() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }

    // Lines whose text contains the fragment.
    size_t Count(std::string_view fragment) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        size_t n = 0;
        for (const Line& line : mLines)
            n += line.text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }
    bool Contains(std::string_view fragment) const { return Count(fragment) != 0; }

    // Lines whose text does not contain the fragment: lets a check of what was said pass over a
    // line that only the machine's speed decides (a slow listing on a loaded machine).
    size_t CountOtherThan(std::string_view fragment) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        size_t n = 0;
        for (const Line& line : mLines)
            n += line.text.find(fragment) == std::string::npos ? 1 : 0;
        return n;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.clear();
    }

private:
    mutable std::mutex mMutex;
    std::vector<Line> mLines;
    bool mbOldEcho;
};
