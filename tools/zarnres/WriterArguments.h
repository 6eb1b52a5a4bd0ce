#pragma once
// Reading the arguments of the writers that take them: each check prints one line naming the
// writer and the argument on stderr and answers false, before anything is written.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/TextForm.h"

// A resource name for the output folder: a plain file name (no folder part, so the file stays in
// the folder) ending in the given extension.
inline bool CheckResourceName(const char* writer, const std::string& name, const char* extension)
{
    const std::string suffix = std::string(".") + extension;
    std::string lower = name;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool plain = name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..";
    const bool named = lower.size() > suffix.size() &&
                       lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (!plain || !named) {
        std::fprintf(stderr, "zarnres %s: \"%s\" is not a file name ending in %s (no folders)\n", writer, name.c_str(),
                     suffix.c_str());
        return false;
    }
    return true;
}

// A finite number from min to max, written whole (no trailing text).
inline bool ReadNumber(const char* writer, const char* what, const std::string& text, float min, float max, float& out)
{
    char* end = nullptr;
    const double value = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(value) || value < min || value > max) {
        std::fprintf(stderr, "zarnres %s: the %s \"%s\" is not a number from %g to %g\n", writer, what, text.c_str(),
                     double(min), double(max));
        return false;
    }
    out = float(value);
    return true;
}

// A text an author wrote for a writer, as UTF-8 whatever form the editor saved it in (a
// byte-order mark, UTF-16 with its mark), or false with one line naming the file and why it is
// refused (a text that is not UTF-8: the line, the column and the byte).
inline bool ReadText(const char* writer, const std::string& file, std::string& text)
{
    // A text larger than this is no text a game shows.
    constexpr size_t kMaxTextBytes = size_t(64) << 20;
    std::string why;
    if (!os::ReadTextFile(file, kMaxTextBytes, text, why)) {
        std::fprintf(stderr, "zarnres %s: %s %s\n", writer, file.c_str(), why.c_str());
        return false;
    }
    return true;
}
