#pragma once
// Reading the arguments of the writers that take them: each check prints one line naming the
// writer and the argument on stderr and answers false, before anything is written.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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

// Opens a text an author wrote for a writer that reads it line by line. A UTF-8 byte-order mark,
// which some editors put first, is passed over; a text in UTF-16 is refused with a line, since
// every line of it would read as something else.
inline bool OpenText(const char* writer, const std::string& file, std::ifstream& in)
{
    in.open(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zarnres %s: cannot read %s\n", writer, file.c_str());
        return false;
    }
    char head[3] = {};
    in.read(head, 3);
    const std::streamsize got = in.gcount();
    const auto byte = [&head](int i) { return static_cast<unsigned char>(head[i]); };
    if (got >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        std::fprintf(stderr, "zarnres %s: %s is a UTF-16 text; save it as UTF-8\n", writer, file.c_str());
        return false;
    }
    const bool marked = got == 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF;
    in.clear();
    in.seekg(marked ? 3 : 0);
    return true;
}
