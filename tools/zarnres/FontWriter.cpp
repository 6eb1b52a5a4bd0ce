// A bitmap font from a font file that FreeType reads (TrueType, OpenType...) at a pixel size: the
// printable ASCII characters, and every other character the texts given after it use (texts: a
// game's scripts, their strings' escapes undone, its dialog texts).
//
//   zarnres <folder> font hello.font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 24 keeper_fr.txt

#include "BitmapFont.h"
#include "LuaStrings.h"
#include "ResourceWriter.h"
#include "WriterArguments.h"

#include "render/text/Utf8Text.h"

#include "os/NormalForm.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The characters past the highest a font holds, and the first of them with where it is used.
struct BeyondFont {
    std::set<int32_t> mCodes;
    int32_t mFirstCode = 0;
    std::string mFirstPlace;
};

// The characters beyond ASCII a UTF-8 text draws, as text draws it: marks composed with their
// letters, no glyph for what draws none (the soft hyphen, which shows as "-", and the characters
// that only steer others). Those past the highest a font holds go to beyond. Bytes that are not
// UTF-8 are left out: the first is said with its place, where the text is a script's string.
void CollectFrom(std::string_view read, const std::string& file, int line, bool isString, std::set<int32_t>& codes,
                 BeyondFont& beyond)
{
    const std::string text = os::ComposeUtf8(read);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int firstLine = line;
    for (size_t at = 0; at < text.size();) {
        const uint8_t byte = bytes[at];
        if (byte < 0x80) {
            line += byte == '\n' && !isString ? 1 : 0;
            ++at;
            continue;
        }
        int size = 0;
        const int32_t code = utf8::Decode(bytes, text.size(), at, size);
        if (size == 0) {
            if (isString)
                std::fprintf(stderr,
                             "zarnres font: %s line %d: a string's escapes make the byte 0x%02X, which is not UTF-8; "
                             "write its characters as UTF-8\n",
                             file.c_str(), firstLine, unsigned(byte));
            return;
        }
        if (code > kMaxFontCode) {
            if (beyond.mCodes.empty()) {
                char place[64];
                std::snprintf(place, sizeof place, " line %d", line);
                beyond.mFirstPlace = file + place;
                beyond.mFirstCode = code;
            }
            beyond.mCodes.insert(code);
        } else if (code >= 0xA0 && code != utf8::kSoftHyphen && !utf8::IsFormatCharacter(code)) {
            // The control characters of Latin-1 draw nothing.
            codes.insert(code);
        }
        at += size_t(size);
    }
}

bool IsScript(const std::string& file)
{
    if (file.size() < 4)
        return false;
    std::string extension = file.substr(file.size() - 4);
    for (char& c : extension)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".lua";
}

// The characters of a text, and of a script's strings as the script sees them (with their
// escapes, "caf\195\169", undone). False with a line for a text that cannot be read or is not
// UTF-8.
bool CollectCharacters(const std::string& file, std::set<int32_t>& codes, BeyondFont& beyond)
{
    std::string read;
    if (!ReadText("font", file, read))
        return false;
    CollectFrom(read, file, 1, false, codes, beyond);
    if (IsScript(file)) {
        for (const LuaString& string : EscapedLuaStrings(read))
            CollectFrom(string.mBytes, file, string.mLine, true, codes, beyond);
    }
    return true;
}

bool WriteFont(ResourceWriterContext& context, const ResourceWriter::Arguments& args)
{
    float size = 0.0f;
    if (!CheckResourceName("font", args[0], "font") ||
        !ReadNumber("font", "pixel size", args[2], float(kMinFontPixelSize), float(kMaxFontPixelSize), size))
        return false;
    if (size != std::floor(size)) {
        std::fprintf(stderr, "zarnres font: the pixel size \"%s\" is not a whole number\n", args[2].c_str());
        return false;
    }
    std::set<int32_t> further;
    BeyondFont beyond;
    for (size_t i = 3; i < args.size(); ++i) {
        if (!CollectCharacters(args[i], further, beyond))
            return false;
    }
    // An emoji in a script's text must not cost the whole font: it is left out, as a character
    // the font file lacks is, and draws as glyph 0.
    if (!beyond.mCodes.empty())
        std::fprintf(stderr,
                     "zarnres font: the texts use %zu characters past U+FFFF, the highest a font holds (U+%X at "
                     "%s first): they are left out and draw as \"?\"\n",
                     beyond.mCodes.size(), unsigned(beyond.mFirstCode), beyond.mFirstPlace.c_str());
    Font font;
    std::string error;
    std::vector<int32_t> missing;
    if (!BuildBitmapFont(args[1].c_str(), int(size), args[0].c_str(), further, font, missing, error)) {
        std::fprintf(stderr, "zarnres font: %s\n", error.c_str());
        return false;
    }
    if (!missing.empty()) {
        std::string codes;
        for (size_t i = 0; i < missing.size() && i < 8; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "%sU+%04X", i == 0 ? "" : ", ", unsigned(missing[i]));
            codes += code;
        }
        if (missing.size() > 8)
            codes += ", ...";
        std::fprintf(stderr, "zarnres font: %s has no glyph for %zu of the texts' characters (%s): they draw as \"?\"\n",
                     args[1].c_str(), missing.size(), codes.c_str());
    }
    return context.Write(args[0].c_str(), font);
}

ResourceWriter sFont("font", "<name.font> <font-file> <pixel-size> [<text>...]",
                     "a bitmap font from a font file (TrueType, OpenType): the printable ASCII characters and every "
                     "other character the texts use",
                     &WriteFont);

} // namespace
