// A game's default preferences, a preference file of its data folder ("prefs_<name>.prop", read
// at start-up beneath the player's own preferences), from a text of one "key = value" a line:
//
//   # the window
//   Game Window Name = The Lighthouse
//   Windowed = true
//   Window Size = 1280x720
//
//   zarnres <folder> prefs prefs_game.prop game.txt
//
// A value is a flag (true or false), a whole number, a number with a point (0.5), a size (two
// numbers joined by x, 1280x720) or else a text; "#" begins a comment line.

#include "ResourceWriter.h"
#include "WriterArguments.h"

#include "foundation/Vector2.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "resources/PropertySet.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

constexpr int kMaxLines = 10000;

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r");
    size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool Fail(const std::string& file, int line, const char* why)
{
    std::fprintf(stderr, "zarnres prefs: %s line %d: %s\n", file.c_str(), line, why);
    return false;
}

// "<width>x<height>", each a finite number: the size the window keys take.
bool ParseSize(const std::string& text, Vector2& size)
{
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos || x == 0 || x + 1 >= text.size())
        return false;
    const std::string width = Trim(text.substr(0, x));
    const std::string height = Trim(text.substr(x + 1));
    char* end = nullptr;
    const double w = std::strtod(width.c_str(), &end);
    if (width.empty() || *end != '\0' || !std::isfinite(w))
        return false;
    const double h = std::strtod(height.c_str(), &end);
    if (height.empty() || *end != '\0' || !std::isfinite(h))
        return false;
    size = Vector2(float(w), float(h));
    return true;
}

// The value in the type its text has.
void SetValue(PropertySet& set, const std::string& key, const std::string& text)
{
    const Symbol name(key.c_str());
    if (text == "true" || text == "false") {
        set.SetKeyValue(name, text == "true");
        return;
    }
    Vector2 size;
    if (ParseSize(text, size)) {
        set.SetKeyValue(name, size);
        return;
    }
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    const bool numeric = !text.empty() && end != nullptr && *end == '\0' && std::isfinite(number) &&
                         text.find_first_of("xXnN") == std::string::npos;
    if (numeric && text.find_first_of(".eE") == std::string::npos && std::fabs(number) <= 2147483647.0)
        set.SetKeyValue(name, int32_t(number));
    else if (numeric)
        set.SetKeyValue(name, float(number));
    else
        set.SetKeyValue(name, String(text.c_str()));
}

bool ReadSettings(const std::string& file, PropertySet& set)
{
    std::string whole;
    if (!ReadText("prefs", file, whole))
        return false;
    std::istringstream in(whole);
    std::string raw;
    int number = 0;
    int keys = 0;
    while (std::getline(in, raw)) {
        if (++number > kMaxLines)
            return Fail(file, number, "a preference file holds at most 10000 lines");
        const std::string text = Trim(raw);
        if (text.empty() || text[0] == '#')
            continue;
        const size_t equals = text.find('=');
        const std::string key = equals == std::string::npos ? std::string() : Trim(text.substr(0, equals));
        if (key.empty())
            return Fail(file, number, "a line is \"key = value\" or a comment");
        SetValue(set, key, Trim(text.substr(equals + 1)));
        ++keys;
    }
    return keys > 0 ? true : Fail(file, number, "there is no \"key = value\" line");
}

bool WritePreferences(ResourceWriterContext& context, const ResourceWriter::Arguments& args)
{
    if (!CheckResourceName("prefs", args[0], "prop"))
        return false;
    if (args[0].compare(0, 6, "prefs_") != 0) {
        std::fprintf(stderr, "zarnres prefs: \"%s\" does not begin with prefs_ (the engine reads only those)\n",
                     args[0].c_str());
        return false;
    }
    PropertySet set;
    if (!ReadSettings(args[1], set))
        return false;
    return context.Write(args[0].c_str(), set);
}

ResourceWriter sPreferences("prefs", "<prefs_name.prop> <settings.txt>",
                            "a game's default preferences from a text of \"key = value\" lines", &WritePreferences);

} // namespace
