/*
 * Converts preference sets to and from two forms: a line-based text (Parse and Render) and a
 * serialized PropertySet (Read and Write). In the text, a header line is followed by one line for
 * each key: a type word, the quoted key name and the values. Parse sends each line through
 * Tokenize and ParseLine, while Read and Write convert values through PrefValueFromStored and
 * StorePrefValue. Both readers fill the caller's set only after the whole input has been read
 * successfully. Write also remembers what it wrote, to skip repeated saves of unchanged values.
 */
#include "app/preferences/PreferenceFile.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Rect.h"
#include "foundation/Set.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaStream.h"
#include "meta/FileInterface.h"
#include "meta/FileSys_Directory.h"
#include "meta/WriteFailures.h"
#include "resources/PropertySet.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// Parse compares the whole first line with this text, so changing it makes texts rendered earlier
// unreadable.
constexpr const char* kHeader = "zarn-prefs 1";

std::string Quote(const std::string& text)
{
    // Line breaks must be escaped because Parse cuts the text at each newline before it looks at
    // quotes. A value a"b becomes "a\"b", and Tokenize undoes exactly these four escapes.
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\', out += c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out + "\"";
}

// Splits one line into words and quoted texts; false on an unterminated quote or bad escape.
bool Tokenize(const std::string& line, std::vector<std::string>& out)
{
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string token;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    // A backslash as the last character has nothing to escape, so the line is
                    // refused.
                    if (i >= line.size())
                        return false;
                    char e = line[i++];
                    if (e == 'n')
                        c = '\n';
                    else if (e == 'r')
                        c = '\r';
                    else if (e == '\\' || e == '"')
                        c = e;
                    else
                        return false;
                }
                token += c;
            }
            if (!closed)
                return false;
            // The mark keeps the text "5" apart from the number 5 and makes an empty quoted text a
            // non-empty token. So int "A B" 5 becomes three tokens, of which only the second is
            // marked.
            token.insert(token.begin(), '\x01');  // marks a quoted token
        } else {
            // A bare word runs to the next space or tab; a quote inside it is an ordinary
            // character.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                token += line[i++];
        }
        out.push_back(std::move(token));
    }
    return true;
}

bool Unquote(const std::string& token, std::string& out)
{
    if (token.empty() || token[0] != '\x01')
        return false;
    out = token.substr(1);
    return true;
}

bool ToInt(const std::string& token, int32_t& out)
{
    if (token.empty() || token[0] == '\x01')
        return false;
    // strtoll sets errno on overflow but never clears it, so an older error would otherwise be
    // taken for one of this call.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(token.c_str(), &end, 10);
    // The end check refuses trailing characters, as in 12x. The range check is needed besides
    // errno: 2147483648 fits a long long but is one above INT32_MAX. On failure out is left as it
    // was.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool ToFloat(const std::string& token, float& out)
{
    if (token.empty() || token[0] == '\x01')
        return false;
    char* end = nullptr;
    float v = std::strtof(token.c_str(), &end);
    // Too large a number comes back from strtof as infinity, so the finite check refuses it along
    // with the words inf and nan.
    if (*end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

std::string FloatText(float v)
{
    char buffer[32];
    // Nine significant digits are enough to bring back the same float from its text; 0.1f is
    // written as 0.100000001.
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    return buffer;
}

bool ParseLine(const std::vector<std::string>& t, PreferenceSet& out)
{
    std::string key;
    // The shortest valid line has a type word and a key, and the key must be quoted.
    if (t.size() < 2 || !Unquote(t[1], key))
        return false;
    const std::string& type = t[0];
    // The token count is part of each type's test: a known type with the wrong count, such as a
    // bool with two values, matches no branch and ends at the final return false.
    if (type == "bool" && t.size() == 3 && (t[2] == "true" || t[2] == "false")) {
        out.SetValue(key, t[2] == "true");
        return true;
    }
    if (type == "int" && t.size() == 3) {
        int32_t v;
        if (!ToInt(t[2], v))
            return false;
        out.SetValue(key, v);
        return true;
    }
    if (type == "float" && t.size() == 3) {
        float v;
        if (!ToFloat(t[2], v))
            return false;
        out.SetValue(key, v);
        return true;
    }
    if (type == "string" && t.size() == 3) {
        std::string v;
        if (!Unquote(t[2], v))
            return false;
        out.SetValue(key, v);
        return true;
    }
    if (type == "vector2" && t.size() == 4) {
        PrefVector2 v;
        if (!ToFloat(t[2], v.x) || !ToFloat(t[3], v.y))
            return false;
        out.SetValue(key, v);
        return true;
    }
    if (type == "rect" && t.size() == 6) {
        PrefRect r;
        // The order is left, right, top, bottom and must stay the same as in Render.
        if (!ToInt(t[2], r.left) || !ToInt(t[3], r.right) || !ToInt(t[4], r.top) || !ToInt(t[5], r.bottom))
            return false;
        out.SetValue(key, r);
        return true;
    }
    if (type == "color" && t.size() == 6) {
        Color c;
        if (!ToFloat(t[2], c.r) || !ToFloat(t[3], c.g) || !ToFloat(t[4], c.b) || !ToFloat(t[5], c.a))
            return false;
        out.SetValue(key, c);
        return true;
    }
    if (type == "set") {
        PrefStringSet s;
        // A set is the one type with a free number of values. A line with just the type and key
        // skips this loop and stores an empty set.
        for (size_t i = 2; i < t.size(); ++i) {
            std::string v;
            if (!Unquote(t[i], v))
                return false;
            s.insert(v);
        }
        out.SetValue(key, s);
        return true;
    }
    return false;
}

// What this run last wrote to each preference file, by the folder's path and the file's name:
// the values, and the file's times just after. Saves and the engine's exit write the preferences
// again and again; a file that still has those times holds those values already.
struct Written {
    std::map<uint64_t, PrefValue> values;
    FileTimes times;
};
// Starts empty in each run, so the first Write to a file really writes it, whatever the file
// holds.
std::map<std::string, Written> sWritten;

std::map<uint64_t, PrefValue> ValuesOf(const PreferenceSet& set)
{
    // Keyed by CRC without the names, so two sets can be compared with a plain == on the maps.
    std::map<uint64_t, PrefValue> values;
    for (auto& [crc, key] : set.GetLocalKeys())
        values.emplace(crc, std::move(key.value));
    return values;
}

bool SameTimes(const FileTimes& a, const FileTimes& b)
{
    // Creation time is compared as well as write time, so a file that was deleted and made again
    // is noticed too.
    return a.mWriteLow == b.mWriteLow && a.mWriteHigh == b.mWriteHigh && a.mCreationLow == b.mCreationLow &&
           a.mCreationHigh == b.mCreationHigh;
}

}  // namespace

namespace PreferenceFile {

bool Parse(const std::string& text, PreferenceSet& out)
{
    // Lines are collected here first, so a bad line anywhere returns false with out unchanged.
    PreferenceSet staged;
    size_t pos = 0;
    bool first = true;
    // With <=, an empty text still gets one pass and fails on the header. A text ending in a
    // newline gets one last empty line, which is skipped below.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Drops the carriage return of a CRLF line end, before the header is compared.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first) {
            if (line != kHeader)
                return false;
            first = false;
            continue;
        }
        if (line.empty())
            continue;
        std::vector<std::string> tokens;
        if (!Tokenize(line, tokens) || !ParseLine(tokens, staged))
            return false;
    }
    if (first)
        return false;
    // Keys that out already holds and the text does not name are left alone.
    for (const auto& [crc, key] : staged.GetLocalKeys())
        out.SetValue(key.name, key.value);
    return true;
}

std::string Render(const PreferenceSet& set)
{
    std::string out(kHeader);
    out += '\n';
    for (const auto& [crc, key] : set.GetLocalKeys()) {
        const PrefValue& v = key.value;
        std::string rest;
        const char* type = "";
        if (auto b = std::get_if<bool>(&v)) {
            type = "bool";
            rest = *b ? "true" : "false";
        } else if (auto i = std::get_if<int32_t>(&v)) {
            type = "int";
            rest = std::to_string(*i);
        } else if (auto f = std::get_if<float>(&v)) {
            type = "float";
            rest = FloatText(*f);
        } else if (auto s = std::get_if<std::string>(&v)) {
            type = "string";
            rest = Quote(*s);
        } else if (auto v2 = std::get_if<PrefVector2>(&v)) {
            type = "vector2";
            rest.append(FloatText(v2->x)).append(1, ' ').append(FloatText(v2->y));
        } else if (auto r = std::get_if<PrefRect>(&v)) {
            type = "rect";
            // A space goes before each number but the first: 10, 200, 20 and 150 give "10 200 20
            // 150".
            for (int32_t n : {r->left, r->right, r->top, r->bottom})
                rest.append(rest.empty() ? 0 : 1, ' ').append(std::to_string(n));
        } else if (auto c = std::get_if<Color>(&v)) {
            type = "color";
            for (float n : {c->r, c->g, c->b, c->a})
                rest.append(rest.empty() ? 0 : 1, ' ').append(FloatText(n));
        } else if (auto set2 = std::get_if<PrefStringSet>(&v)) {
            type = "set";
            // Even an empty element is rendered as two quotes, so rest is empty only before the
            // first element and the separator test holds.
            for (const std::string& e : *set2)
                rest.append(rest.empty() ? 0 : 1, ' ').append(Quote(e));
        }
        std::string name = key.name;
        // A key known only by its CRC is written as # and 16 hex digits: 0x1f becomes
        // #000000000000001f. That is 17 characters and the terminator, within the 24 of the
        // buffer.
        if (name.empty()) {
            char number[24];
            std::snprintf(number, sizeof number, "#%016llx", static_cast<unsigned long long>(crc));
            name = number;
        }
        out.append(type).append(1, ' ').append(Quote(name));
        // rest is empty for an empty set, whose line then ends after the key with no trailing
        // space.
        if (!rest.empty())
            out.append(1, ' ').append(rest);
        out += '\n';
    }
    return out;
}

bool Read(FileInterface* file, PreferenceSet& out)
{
    if (file == nullptr)
        return false;
    MetaStream in;
    if (!in.OpenRead(file, String("prefs.prop")))
        return false;
    PropertySet stored;
    const int result =
        PropertySet::MetaOperation_Serialize(&stored, GetMetaClassDescription<PropertySet>(), nullptr, &in);
    // Closed before the result is checked, so a failed read closes the stream as well.
    in.Close();
    if (result != eMetaOp_Succeed)
        return false;
    PreferenceSet staged;
    for (const auto& [key, info] : stored.mKeyMap) {
        PrefValue value;
        // A value that cannot be converted costs only its own key and a warning; the others are
        // still read and the result is still true.
        if (info != nullptr && PrefValueFromStored(info->GetValue(), info->GetValueType(), value))
            staged.SetStoredValue(key, value);
        else
            ConsoleLine(0, nullptr) << "Warning, a preference of a type preferences never hold is left out";
    }
    for (const auto& [crc, key] : staged.GetLocalKeys()) {
        Symbol symbol;
        // The stored map is keyed by Symbol, so the keys are passed on by CRC and not by name.
        symbol.SetCRC(crc);
        out.SetStoredValue(symbol, key.value);
    }
    return true;
}

bool Write(FileSys_Directory& directory, const std::string& name, const PreferenceSet& set)
{
    std::map<uint64_t, PrefValue> values = ValuesOf(set);
    String path = directory.GetPath();
    // No separator is added, so the directory's path has to end with one.
    path.Append(name.c_str());
    const std::string writtenKey(path.View());
    const String fileName(name.c_str());
    auto last = sWritten.find(writtenKey);
    FileTimes times;
    // Skips the write only if the values are equal and the file still has the recorded times. A
    // file that has since been changed or whose times cannot be read is written again.
    if (last != sWritten.end() && last->second.values == values && directory.GetFileTimes(fileName, times) &&
        SameTimes(times, last->second.times))
        return true;
    if (last != sWritten.end())
        sWritten.erase(last);

    PropertySet stored;
    for (const auto& [crc, value] : values) {
        Symbol symbol;
        symbol.SetCRC(crc);
        StorePrefValue(stored, symbol, value);
    }
    // Saves and the exit write the file again whatever became of the last try.
    WriteFailures::RepeatedWrite repeated;
    MetaStream out;
    const bool opened = out.Open(path, MetaStream::eMode_Write);
    bool serialized = false;
    bool written = false;
    if (opened) {
        serialized = PropertySet::MetaOperation_Serialize(&stored, GetMetaClassDescription<PropertySet>(), nullptr,
                                                         &out) == eMetaOp_Succeed;
        // Close stands first so that it runs even when serializing failed; both must succeed for
        // the write to count.
        written = out.Close() && serialized;
    }
    // A failed write is tried again whenever one is owed, since its cause may pass; a close that
    // fails names the file and the reason itself, each told once while it repeats.
    if ((!opened || !serialized) && WriteFailures::ShouldTell(path, opened ? "not serialized" : "not opened"))
        ConsoleLine(0, nullptr) << "Cannot write the preference file \"" << name << "\"";
    // The times are read after Close, when the file is complete. If they cannot be read, nothing
    // is recorded and the next save writes again, though this one still returns true.
    if (written && directory.GetFileTimes(fileName, times))
        sWritten[writtenKey] = Written{std::move(values), times};
    return written;
}

}  // namespace PreferenceFile
