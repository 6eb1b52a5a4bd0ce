#include "os/TextForm.h"

#include "os/Utf8Decode.h"
#include "os/Utf8Encode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <utility>

namespace os {

namespace {

constexpr const char* kSaveAsUtf8 = "; save the text as UTF-8";

bool StartsWith(std::string_view bytes, std::initializer_list<unsigned char> mark)
{
    if (bytes.size() < mark.size())
        return false;
    size_t i = 0;
    for (unsigned char b : mark) {
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    }
    return true;
}

// "line L, column C: " for a position of a UTF-8 text, the column counted in characters.
std::string Place(std::string_view text, size_t at)
{
    text = text.substr(0, at);
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < at;) {
        const size_t end = LineEndAt(text, i);
        if (end == 0) {
            ++i;
            continue;
        }
        i += end;
        ++line, lineStart = i;
    }
    size_t column = 1;
    for (size_t i = lineStart; i < at; ++column) {
        char32_t c = 0;
        const size_t length = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : DecodeUtf8At(text, i, c);
        i += length != 0 ? length : 1;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

std::string ByteName(unsigned char byte)
{
    char name[8];
    std::snprintf(name, sizeof name, "0x%02X", unsigned(byte));
    return name;
}

// The first byte of a UTF-8 text that makes no character of a text, or npos.
size_t FirstWrongByte(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte == 0)
            return at;
        if (byte < 0x80) {
            ++at;
            continue;
        }
        char32_t c = 0;
        const size_t length = DecodeUtf8At(text, at, c);
        if (length == 0)
            return at;
        at += length;
    }
    return std::string_view::npos;
}

std::string WrongByte(std::string_view text, size_t at)
{
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte == 0)
        return Place(text, at) + "a zero byte, which no text holds (a UTF-16 text without its byte-order mark?)" +
               kSaveAsUtf8;
    return Place(text, at) + "the byte " + ByteName(byte) + " is not UTF-8" + kSaveAsUtf8;
}

std::string UnitName(char32_t unit)
{
    char name[8];
    std::snprintf(name, sizeof name, "0x%04X", unsigned(unit));
    return name;
}

// UTF-16 after its mark, in the given byte order, as UTF-8 in out.
bool FromUtf16(std::string_view units, bool bigEndian, std::string& out, std::string& why)
{
    out.clear();
    out.reserve(units.size());
    // Counted in what was converted so far, as a UTF-8 text's place is.
    const auto place = [&] { return Place(out, out.size()); };
    const auto unit = [&](size_t i) {
        const auto a = static_cast<unsigned char>(units[i]), b = static_cast<unsigned char>(units[i + 1]);
        return char32_t(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    for (size_t i = 0; i + 1 < units.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < units.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            why = place() + "the UTF-16 character " + UnitName(c) + " does not pair up" + kSaveAsUtf8;
            return false;
        } else if (c == 0) {
            why = place() + "a zero character, which no text holds" + std::string(kSaveAsUtf8);
            return false;
        }
        AppendUtf8(c, out);
    }
    if (units.size() % 2 != 0) {
        why = place() + "the UTF-16 text ends inside a character, at a lone byte " +
              ByteName(static_cast<unsigned char>(units.back())) + kSaveAsUtf8;
        return false;
    }
    return true;
}

// The text with every line end as LF, so that every reader splits lines at one character. Into
// storage, which may hold the text itself.
std::string_view OneLineEnd(std::string_view text, std::string& storage)
{
    if (text.find('\r') == std::string_view::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t end = LineEndAt(text, i);
        if (end == 0) {
            out += text[i++];
            continue;
        }
        out += '\n';
        i += end;
    }
    storage = std::move(out);
    return storage;
}

// The text past its byte-order marks: an editor that keeps a mark it read may write a second.
std::string_view PastMarks(std::string_view text)
{
    while (StartsWith(text, {0xEF, 0xBB, 0xBF}))
        text.remove_prefix(3);
    return text;
}

} // namespace

size_t LineEndAt(std::string_view text, size_t at)
{
    const char c = text[at];
    if (c != '\n' && c != '\r')
        return 0;
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if (c == '\r')
        return next == '\n' ? 2 : 1;
    // LF CR, unless its CR opens CR CR, a blank line of a text whose lines end in CR alone.
    if (next == '\r' && (at + 2 == text.size() || text[at + 2] != '\r'))
        return 2;
    return 1;
}

bool DecodeText(std::string_view bytes, std::string_view& text, std::string& storage, std::string& why)
{
    text = std::string_view();
    why.clear();
    // UTF-32's little-endian mark begins as UTF-16's does.
    if (StartsWith(bytes, {0xFF, 0xFE, 0x00, 0x00}) || StartsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) {
        why = "is UTF-32" + std::string(kSaveAsUtf8);
        return false;
    }
    const bool littleEndian = StartsWith(bytes, {0xFF, 0xFE});
    if (littleEndian || StartsWith(bytes, {0xFE, 0xFF})) {
        if (!FromUtf16(bytes.substr(2), !littleEndian, storage, why))
            return false;
        text = OneLineEnd(PastMarks(storage), storage);
        return true;
    }
    bytes = PastMarks(bytes);
    const size_t wrong = FirstWrongByte(bytes);
    if (wrong != std::string_view::npos) {
        why = WrongByte(bytes, wrong);
        return false;
    }
    text = OneLineEnd(bytes, storage);
    return true;
}

bool ReadTextFile(const std::string& path, size_t maxBytes, std::string& text, std::string& why)
{
    text.clear();
    why.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = std::string("cannot be read: ") + std::strerror(errno != 0 ? errno : ENOENT);
        return false;
    }
    std::string bytes;
    char block[16384];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        if (bytes.size() + size_t(in.gcount()) > maxBytes) {
            why = "is larger than " + std::to_string(maxBytes) + " bytes, more than a text of a game";
            return false;
        }
        bytes.append(block, size_t(in.gcount()));
    }
    // A folder opens but reads nothing, and says so only here.
    if (in.bad() || !in.eof()) {
        why = "cannot be read to its end";
        return false;
    }
    std::string_view decoded;
    std::string storage;
    if (!DecodeText(bytes, decoded, storage, why))
        return false;
    text.assign(decoded.data(), decoded.size());
    return true;
}

}  // namespace os
