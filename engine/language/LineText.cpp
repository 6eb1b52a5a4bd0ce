#include "language/LineText.h"

#include "foundation/AsciiCase.h"
#include "foundation/ConsoleLine.h"
#include "language/LanguageSeams.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

const char* const kCommentOpen = "[";
const char* const kCommentClose = "]";
const char* const kCommandOpen = "{";
const char* const kCommandClose = "}";

namespace {

constexpr const char* kDialogChannel = "Dialog System";

// The text up to its first zero byte, held to what a range can index.
std::string_view Searchable(const String& text)
{
    std::string_view v = text.View();
    const size_t zero = v.find('\0');
    if (zero != std::string_view::npos)
        v = v.substr(0, zero);
    return v.substr(0, std::min<size_t>(v.size(), INT32_MAX));
}

bool MarkerAt(std::string_view text, size_t at, std::string_view marker)
{
    // A marker that would run past the end of the text is not there.
    if (marker.size() > text.size() - at)
        return false;
    for (size_t k = 0; k < marker.size(); ++k) {
        if (LowerAsciiByte(uint8_t(text[at + k])) != LowerAsciiByte(uint8_t(marker[k])))
            return false;
    }
    return true;
}

// Sections from the first opening marker to the first closing marker, while the opening one comes
// first, each with the spaces around it but one (two after a full stop).
void RemoveWithSpaceRule(String& text, char open, char close)
{
    for (;;) {
        const std::string_view v = text.View();
        const size_t b = v.find(open);
        const size_t e = v.find(close);
        if (b == std::string_view::npos || e == std::string_view::npos || b >= e)
            return;
        size_t j = 0;
        while (j < b && v[b - j - 1] == ' ')
            ++j;
        const bool afterFullStop = j < b && v[b - j - 1] == '.';
        size_t k = 0;
        while (e + 1 + k < v.size() && v[e + 1 + k] == ' ')
            ++k;
        const long surplus = long(j + k) - 1 - (afterFullStop ? 1 : 0);
        size_t p = 0, q = 0;
        if (surplus > 0) {
            p = std::min(j, size_t(surplus));
            q = std::min(k, size_t(surplus) - p);
        }
        text.Erase(uint32_t(b - p), uint32_t(e + q - (b - p) + 1));
    }
}

// Appends an entry to a list whose entries are joined by ", ".
void AppendEntry(String& list, char open, const String& entry, char close)
{
    if (!list.Empty())
        list.Append(", ");
    list.Append(open);
    list.Append(entry);
    list.Append(close);
}

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi's reading, with a value past the int32 range held at its end instead of undefined.
int32_t ReadSigned(const String& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return int32_t(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

// strtoul's reading with a 32-bit unsigned long: a minus sign negates modulo 2^32, and a value
// too large for 32 bits reads as the largest.
uint32_t ReadUnsigned(const String& text)
{
    const char* s = text.c_str();
    while (IsCSpace(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    uint64_t value = 0;
    bool tooLarge = false;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (!tooLarge) {
            value = value * 10 + uint64_t(*s - '0');
            tooLarge = value > UINT32_MAX;
        }
    }
    if (tooLarge)
        return UINT32_MAX;
    return negative ? uint32_t(0u - uint32_t(value)) : uint32_t(value);
}

bool MarkerMissing(const char* marker) { return marker == nullptr || *marker == '\0'; }

}  // namespace

void FindDelimitedRanges(const String& text, const char* open, const char* close, DCArray<TextRange>& out)
{
    out.ClearElements();
    if (MarkerMissing(open) || MarkerMissing(close))
        return;
    const std::string_view v = Searchable(text);
    const std::string_view opening(open), closing(close);
    bool inside = false;
    size_t start = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (!inside) {
            if (MarkerAt(v, i, opening)) {
                start = i;
                inside = true;
            }
        } else if (MarkerAt(v, i, closing)) {
            out.AppendElement(TextRange(int32_t(start), int32_t(i + closing.size() - 1)));
            inside = false;
        }
    }
}

void ExtractDelimitedStrings(const String& text, DCArray<String>& out, const char* open, const char* close,
                             DCArray<TextRange>* ranges)
{
    out.ClearElements();
    DCArray<TextRange> local;
    DCArray<TextRange>& found = ranges != nullptr ? *ranges : local;
    FindDelimitedRanges(text, open, close, found);
    if (found.IsEmpty())
        return;
    const int64_t openLength = int64_t(std::strlen(open));
    const int64_t closeLength = int64_t(std::strlen(close));
    for (const TextRange& range : found) {
        const int64_t first = int64_t(range.min) + openLength;
        const int64_t count = int64_t(range.max) - closeLength - first + 1;
        // Markers that overlap leave nothing between them.
        out.AppendElement(count > 0 ? text.Substr(uint32_t(first), uint32_t(count)) : String());
    }
}

String RemoveDelimitedSections(const String& text, const char* open, const char* close)
{
    if (open == nullptr || close == nullptr)
        return text;
    DCArray<TextRange> ranges;
    FindDelimitedRanges(text, open, close, ranges);
    return ranges.IsEmpty() ? text : RemoveRanges(text, ranges);
}

String RemoveRanges(const String& text, const DCArray<TextRange>& ranges)
{
    const int64_t size = text.Length();
    String result;
    result.Reserve(text.Length());
    int64_t kept = 0;  // the first character not yet copied or removed
    for (const TextRange& range : ranges) {
        const int64_t first = std::max<int64_t>(range.min, kept);
        const int64_t last = std::min<int64_t>(range.max, size - 1);
        if (first > last)
            continue;
        result.Append(text, uint32_t(kept), uint32_t(first - kept));
        kept = last + 1;
    }
    result.Append(text, uint32_t(kept), uint32_t(size - kept));
    return result;
}

void StripTextMarkup(String& text)
{
    RemoveWithSpaceRule(text, '[', ']');
    RemoveWithSpaceRule(text, '{', '}');
    text.Trim();
}

void StripActingCommands(String& text)
{
    RemoveWithSpaceRule(text, '{', '}');
    text.Trim();
}

bool SplitAtFirstColon(const String& text, String& before, String& after)
{
    before.Clear();
    after.Clear();
    const uint32_t colon = text.Find(':');
    if (colon == String::npos)
        return false;
    if (colon > 0)
        before = text.Substr(0, colon);
    if (colon + 1 < text.Length())
        after = text.Substr(colon + 1);
    const bool bothGiven = !before.Empty() && !after.Empty();
    before.Trim();
    after.Trim();
    return bothGiven;
}

String JoinWithColon(const String& a, const String& b)
{
    String joined(a);
    joined.Append(':');
    joined.Append(b);
    return joined;
}

int32_t GetHiddenId(const String& text, const String& key, const char* open, const char* close)
{
    if (open == nullptr || close == nullptr || key.Empty())
        return -1;
    DCArray<String> sections;
    ExtractDelimitedStrings(text, sections, open, close);
    int32_t result = -1;
    String before, after;
    for (const String& section : sections) {
        SplitAtFirstColon(section, before, after);
        if (!before.EqualsNoCase(key))
            continue;
        if (result != -1) {
            ConsoleLine(0, kDialogChannel) << "Error, line text \"" << text << "\" has more than one hidden ID";
            return -1;
        }
        const int32_t value = ReadSigned(after);
        if (value == 0 && !(after == "0")) {
            ConsoleLine(0, kDialogChannel) << "Error, cannot convert id from line text \"" << text
                                           << "\" to a valid integer";
            return -1;
        }
        result = value;
    }
    return result;
}

uint32_t GetHiddenIdUnsigned(const String& text, const String& key, const char* open, const char* close)
{
    if (open == nullptr || close == nullptr || key.Empty())
        return 0;
    DCArray<String> sections;
    ExtractDelimitedStrings(text, sections, open, close);
    uint32_t result = 0;
    String before, after;
    for (const String& section : sections) {
        SplitAtFirstColon(section, before, after);
        if (!before.EqualsNoCase(key))
            continue;
        if (result != 0) {
            ConsoleLine(0, nullptr) << "Error, line text \"" << text << "\" has more than one hidden ID";
            return 0;
        }
        const uint32_t value = ReadUnsigned(after);
        if (value == 0 && !after.EqualsNoCase("0")) {
            ConsoleLine(0, nullptr) << "Error, cannot convert id from line text \"" << text << "\" to a valid integer";
            return 0;
        }
        result = value;
    }
    return result;
}

void NormalizeLineEnds(String& text)
{
    text.ReplaceAll("\r\n", "\n");
    text.ReplaceAll("\r", "\n");
}

void DissectLineText(String& text, const String& speaker, const bool (&options)[eDissectOptionCount],
                     String& comments, String& lookCommands, String& actCommands, String& otherCommands)
{
    DCArray<String> commentTexts, commandTexts;
    DCArray<TextRange> commentRanges, commandRanges;
    ExtractDelimitedStrings(text, commentTexts, kCommentOpen, kCommentClose, &commentRanges);
    ExtractDelimitedStrings(text, commandTexts, kCommandOpen, kCommandClose, &commandRanges);

    DCArray<TextRange> removed;
    for (int i = 0; i < commentTexts.GetSize(); ++i) {
        if (options[eDissectListComments])
            AppendEntry(comments, '[', commentTexts[i], ']');
        if (options[eDissectRemoveComments])
            removed.AppendElement(commentRanges[i]);
    }
    const auto& parse = LanguageSeams::Get().ParseActingCommandChannel;
    for (int i = 0; i < commandTexts.GetSize(); ++i) {
        const int channel = parse ? parse(commandTexts[i], speaker) : 3;
        int listOption = eDissectListOtherCommands, removeOption = eDissectRemoveOtherCommands;
        String* list = &otherCommands;
        if (channel == 0) {
            listOption = eDissectListActCommands;
            removeOption = eDissectRemoveComments;
            list = &actCommands;
        } else if (channel == 1) {
            listOption = eDissectListLookCommands;
            removeOption = eDissectRemoveLookCommands;
            list = &lookCommands;
        }
        if (options[listOption])
            AppendEntry(*list, '{', commandTexts[i], '}');
        if (options[removeOption])
            removed.AppendElement(commandRanges[i]);
    }
    if (removed.IsEmpty())
        return;
    std::sort(removed.begin(), removed.end(), [](const TextRange& a, const TextRange& b) { return a.min < b.min; });
    text = RemoveRanges(text, removed);
}
