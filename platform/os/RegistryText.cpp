/*
 * Turns the settings text into sections of lines and back, so that one value can change while the
 * rest of the text stays as it was. Parse keeps each line's raw text beside what was read from it;
 * lookups and SetValue go by the parsed part, Render writes only the raw part. A line that is
 * neither header nor value is therefore carried along untouched. Keys are compared in the one form
 * NormalizeKey gives them, and where a key or a name occurs twice, reading and writing both settle
 * on the first.
 */
#include "os/RegistryText.h"

#include "os/EnginePath.h"
#include "os/Utf8Decode.h"

#include <cstdio>

namespace os {

namespace {

const char* HiveName(RegistryHive hive)
{
    return hive == RegistryHive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// A carriage return is dropped at the end only, so that lines ending in CR LF, which Parse cuts at
// the LF, still read as headers and values.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Bytes that are not UTF-8 (a script may store any) are escaped, so that the file stays a text
// its reader takes.
std::string Quote(std::string_view text)
{
    std::string out = "\"";
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        char32_t decoded = 0;
        const size_t length = c >= 0x80 ? DecodeUtf8At(text, at, decoded) : 1;
        // Only a whole multi-byte character is copied as it stands. A byte that starts none has
        // length 0 here and falls through to the escapes: a lone 0xE9 becomes \xe9.
        if (length > 1) {
            out.append(text.substr(at, length));
            at += length - 1;
            continue;
        }
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
    return out;
}

int HexDigit(char c)
{
    c = LowerAscii(c);
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads a quoted text at the start of text; advances past it.
bool Unquote(std::string_view& text, std::string& out)
{
    if (text.empty() || text[0] != '"')
        return false;
    out.clear();
    size_t i = 1;
    // An escaped quote never ends the loop, since the branch below takes the backslash and the
    // character after it together.
    while (i < text.size() && text[i] != '"') {
        char c = text[i++];
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape, so the text is refused before
        // the read below could pass its end.
        if (i >= text.size())
            return false;
        char e = text[i++];
        switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            if (i + 2 > text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0)
                return false;
            out += char(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
            i += 2;
            break;
        }
        default: return false;
        }
    }
    if (i >= text.size())
        return false;
    // The caller's view moves past the closing quote only on success; after a failure it is
    // unchanged, though out may hold the part already read.
    text.remove_prefix(i + 1);
    return true;
}

bool ParseDword(std::string_view text, uint32_t& out)
{
    // Ten digits are enough for 4294967295, the largest value, and keep the 64-bit sum below from
    // overflowing. The range check after the loop then refuses 4294967296 and up.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value > 0xFFFFFFFFu)
        return false;
    out = uint32_t(value);
    return true;
}

// "aa,bb,..." (possibly empty) into bytes.
bool ParseHexBytes(std::string_view text, std::string& out)
{
    out.clear();
    while (!text.empty()) {
        if (text.size() < 2 || HexDigit(text[0]) < 0 || HexDigit(text[1]) < 0)
            return false;
        out += char(HexDigit(text[0]) * 16 + HexDigit(text[1]));
        text.remove_prefix(2);
        if (text.empty())
            break;
        // A comma must have another pair after it: "0a,ff" gives two bytes, "0a," is refused.
        if (text[0] != ',' || text.size() == 1)
            return false;
        text.remove_prefix(1);
    }
    return true;
}

// "hex(N):" with N in hexadecimal, as the system's export files write it.
bool ParseTypedHex(std::string_view text, uint32_t& type, std::string_view& bytes)
{
    if (text.substr(0, 4) != "hex(")
        return false;
    const size_t close = text.find("):");
    // The digits start at index 4, so a close of 4 means there are none and one above 12 means
    // more than eight, which would not fit 32 bits. "hex(7):" has its close at 5 and gives type 7.
    if (close == std::string_view::npos || close == 4 || close > 12)
        return false;
    uint32_t value = 0;
    for (char c : text.substr(4, close - 4)) {
        if (HexDigit(c) < 0)
            return false;
        value = value * 16 + uint32_t(HexDigit(c));
    }
    type = value;
    bytes = text.substr(close + 2);
    return true;
}

// Reads a quoted name, an equals sign and one of the four value forms. On false, name and value
// may be partly filled; Parse marks such a line as no value, and the lookups then pass over it.
bool ParseValueLine(std::string_view text, std::string& name, RegistryValue& value)
{
    text = Trim(text);
    if (!Unquote(text, name))
        return false;
    text = Trim(text);
    if (text.empty() || text[0] != '=')
        return false;
    text = Trim(text.substr(1));
    if (!text.empty() && text[0] == '"') {
        value.type = RegistryType::String;
        // Anything but blanks after the closing quote makes the line no value.
        return Unquote(text, value.text) && Trim(text).empty();
    }
    if (text.substr(0, 6) == "dword:") {
        value.type = RegistryType::Dword;
        return ParseDword(text.substr(6), value.number);
    }
    if (text.substr(0, 4) == "hex:") {
        value.type = RegistryType::Binary;
        return ParseHexBytes(text.substr(4), value.text);
    }
    std::string_view bytes;
    // The type number goes into value.number, from where RenderValueLine writes it back, so a type
    // without a form of its own survives a rewrite.
    if (ParseTypedHex(text, value.number, bytes)) {
        value.type = RegistryType::Other;
        return ParseHexBytes(bytes, value.text);
    }
    return false;
}

std::string RenderHexBytes(std::string_view bytes)
{
    std::string out;
    // Taken as unsigned, or a byte from 0x80 up would be sign-extended and print as more than two
    // digits.
    for (unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", c);
        if (!out.empty())
            out += ',';
        out += hex;
    }
    return out;
}

// The counterpart of ParseValueLine: each form written here must be one it reads, or the value is
// lost at the next load.
std::string RenderValueLine(std::string_view name, const RegistryValue& value)
{
    std::string line = Quote(name) + " = ";
    switch (value.type) {
    case RegistryType::Dword: line += "dword:" + std::to_string(value.number); break;
    case RegistryType::Binary: line += "hex:" + RenderHexBytes(value.text); break;
    case RegistryType::Other: {
        // The longest case, "hex(ffffffff):", takes 14 characters and the terminator.
        char type[16];
        std::snprintf(type, sizeof type, "hex(%x):", unsigned(value.number));
        line += type + RenderHexBytes(value.text);
        break;
    }
    case RegistryType::String: line += Quote(value.text); break;
    }
    return line;
}

bool ParseHeader(std::string_view text, RegistryHive& hive, std::string& key)
{
    text = Trim(text);
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return false;
    text = text.substr(1, text.size() - 2);
    size_t cut = text.find('\\');
    std::string_view hiveName = text.substr(0, cut);
    if (EqualsNoCase(hiveName, "HKEY_CURRENT_USER"))
        hive = RegistryHive::CurrentUser;
    else if (EqualsNoCase(hiveName, "HKEY_LOCAL_MACHINE"))
        hive = RegistryHive::LocalMachine;
    else
        return false;
    // The rest still begins with its backslash, which NormalizeKey drops. A header naming the hive
    // alone gives the empty key.
    key = RegistryText::NormalizeKey(cut == std::string_view::npos ? std::string_view() : text.substr(cut));
    return true;
}

}  // namespace

// Lowers the letters, takes either slash as a separator, and drops leading, trailing and repeated
// ones: "/Software//Zarn/" becomes "software\zarn". Text made only of separators gives an empty
// key.
std::string RegistryText::NormalizeKey(std::string_view subKey)
{
    std::string out;
    for (char c : subKey) {
        if (c == '\\' || c == '/') {
            if (!out.empty() && out.back() != '\\')
                out += '\\';
        } else {
            out += LowerAscii(c);
        }
    }
    if (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

void RegistryText::Parse(std::string_view text)
{
    mPreamble.clear();
    mSections.clear();
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // Without a line feed the rest is the last line; npos + 1 would wrap to 0 and hand the
        // same text back for ever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        RegistryHive hive;
        std::string key;
        if (ParseHeader(raw, hive, key)) {
            mSections.push_back(Section{std::string(raw), hive, std::move(key), {}});
            continue;
        }
        if (mSections.empty()) {
            // Lines ahead of the first header belong to no key; they are kept to be rendered
            // first.
            mPreamble.emplace_back(raw);
            continue;
        }
        Line line;
        line.raw = raw;
        line.isValue = ParseValueLine(raw, line.name, line.value);
        mSections.back().lines.push_back(std::move(line));
    }
}

// Every line gets a line feed, so a text whose last line had none gains one.
std::string RegistryText::Render() const
{
    std::string out;
    for (const std::string& line : mPreamble)
        out += line + '\n';
    for (const Section& section : mSections) {
        out += section.header + '\n';
        for (const Line& line : section.lines)
            out += line.raw + '\n';
    }
    return out;
}

// Expects a key already normalized; one in any other form matches nothing.
const RegistryText::Section* RegistryText::FindSection(RegistryHive hive, std::string_view normalizedKey) const
{
    for (const Section& section : mSections)
        if (section.hive == hive && section.key == normalizedKey)
            return &section;
    return nullptr;
}

bool RegistryText::HasKey(RegistryHive hive, std::string_view subKey) const
{
    return FindSection(hive, NormalizeKey(subKey)) != nullptr;
}

// The pointer leads into the parsed sections, so it holds only until the next Parse or SetValue.
const RegistryValue* RegistryText::FindValue(RegistryHive hive, std::string_view subKey, std::string_view name) const
{
    const Section* section = FindSection(hive, NormalizeKey(subKey));
    if (!section)
        return nullptr;
    for (const Line& line : section->lines)
        if (line.isValue && EqualsNoCase(line.name, name))
            return &line.value;
    return nullptr;
}

void RegistryText::SetValue(RegistryHive hive, std::string_view subKey, std::string_view name,
                            const RegistryValue& value)
{
    std::string key = NormalizeKey(subKey);
    Section* section = nullptr;
    for (Section& candidate : mSections)
        if (candidate.hive == hive && candidate.key == key && !section)
            section = &candidate;
    if (!section) {
        // A blank line before each new key, for the reader's sake.
        if (!mSections.empty())
            mSections.back().lines.emplace_back();
        else if (!mPreamble.empty())
            mPreamble.emplace_back();
        std::string header = std::string("[") + HiveName(hive);
        // The key keeps the case it was first written with.
        std::string written;
        // Separators collapse just as in NormalizeKey, only the case is kept; otherwise the header
        // would parse to another key at the next load and the value would not be found.
        for (char c : subKey) {
            c = c == '/' ? '\\' : c;
            if (c == '\\' && (written.empty() || written.back() == '\\'))
                continue;
            written += c;
        }
        while (!written.empty() && written.back() == '\\')
            written.pop_back();
        if (!written.empty())
            header += "\\" + written;
        header += "]";
        mSections.push_back(Section{header, hive, key, {}});
        // Taken after the push, which may move the sections.
        section = &mSections.back();
    }
    for (Line& line : section->lines) {
        if (line.isValue && EqualsNoCase(line.name, name)) {
            // Both halves change together: FindValue answers from the value, Render from the raw
            // line. The name keeps the spelling it has in the file.
            line.value = value;
            line.raw = RenderValueLine(line.name, value);
            return;
        }
    }
    // After the last value, ahead of any blank lines that part this key from the next.
    size_t at = section->lines.size();
    // Steps back over blank lines only, so the new value also lands after a trailing line that is
    // no value. With nothing but blanks in the section it goes right under the header.
    while (at > 0 && Trim(section->lines[at - 1].raw).empty())
        --at;
    Line line{RenderValueLine(name, value), true, std::string(name), value};
    section->lines.insert(section->lines.begin() + long(at), std::move(line));
}

}  // namespace os
