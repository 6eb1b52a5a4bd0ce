#include "language/LineText.h"

#include "foundation/AsciiCase.h"
#include "foundation/ConsoleLine.h"
#include "language/LanguageJoints.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Finds the first of two characters in a buffer. Markup scans run over every displayed line, so
// sixteen bytes are compared at a time where the machine can, the last sixteen of the buffer
// covering a short tail.
class PairFinder {
public:
    PairFinder(const char* start, const char* end, char a, char b) : mpStart(start), mpEnd(end), mA(a), mB(b)
    {
#if defined(__SSE2__)
        mWantA = _mm_set1_epi8(a);
        mWantB = _mm_set1_epi8(b);
#endif
    }

    // The first of the two at or after from, or the end.
    const char* Next(const char* from) const
    {
#if defined(__SSE2__)
        for (; mpEnd - from >= 16; from += 16) {
            if (const unsigned hits = HitsAt(from))
                return from + __builtin_ctz(hits);
        }
        if (from < mpEnd && mpEnd - mpStart >= 16) {
            const char* last = mpEnd - 16;
            const unsigned hits = HitsAt(last) & (0xFFFFu << (from - last));
            return hits != 0 ? last + __builtin_ctz(hits) : mpEnd;
        }
#endif
        while (from < mpEnd && *from != mA && *from != mB)
            ++from;
        return from;
    }

private:
#if defined(__SSE2__)
    unsigned HitsAt(const char* at) const
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, mWantA), _mm_cmpeq_epi8(bytes, mWantB))));
    }
    __m128i mWantA, mWantB;
#endif
    const char* mpStart;
    const char* mpEnd;
    char mA, mB;
};

// Sections from the first opening marker to the first closing marker, while the opening one comes
// first, each with the spaces around it but one (two after a full stop). One pass, compacting in
// place: what is kept before a section holds no marker, so the next section is the first pair
// found after the last one removed, and the spaces before it are those the kept text ends in.
// Returns the new length.
size_t RemoveWithSpaceRule(char* buf, size_t n, char open, char close)
{
    const char* const end = buf + n;
    const PairFinder markers(buf, end, open, close), closing(buf, end, close, close);
    size_t kept = 0, read = 0;
    for (;;) {
        const char* b = markers.Next(buf + read);
        // A closing marker before the opening one ends the removal.
        if (b == end || *b == close)
            break;
        const char* e = closing.Next(b + 1);
        if (e == end)
            break;
        const size_t at = size_t(b - buf), closeAt = size_t(e - buf);
        if (kept != read)
            std::memmove(buf + kept, buf + read, at - read);
        kept += at - read;
        size_t j = 0;
        while (j < kept && buf[kept - j - 1] == ' ')
            ++j;
        const bool afterFullStop = j < kept && buf[kept - j - 1] == '.';
        size_t k = 0;
        while (closeAt + 1 + k < n && buf[closeAt + 1 + k] == ' ')
            ++k;
        const long surplus = long(j + k) - 1 - (afterFullStop ? 1 : 0);
        size_t p = 0, q = 0;
        if (surplus > 0) {
            p = std::min(j, size_t(surplus));
            q = std::min(k, size_t(surplus) - p);
        }
        kept -= p;
        read = closeAt + q + 1;
    }
    if (kept == read)
        return n;
    std::memmove(buf + kept, buf + read, n - read);
    return kept + n - read;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Removes the sections of each kind in turn, then trims blanks from both ends, with one change of
// the text's length at the end.
void StripSections(String& text, bool comments)
{
    char* buf = text.Data();
    size_t n = text.Length();
    if (comments)
        n = RemoveWithSpaceRule(buf, n, '[', ']');
    n = RemoveWithSpaceRule(buf, n, '{', '}');
    size_t first = 0;
    while (first < n && IsBlank(buf[first]))
        ++first;
    while (n > first && IsBlank(buf[n - 1]))
        --n;
    if (first > 0)
        std::memmove(buf, buf + first, n - first);
    text.Resize(uint32_t(n - first));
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

void StripTextMarkup(String& text) { StripSections(text, true); }

void StripActingCommands(String& text) { StripSections(text, false); }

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

namespace {

// The one "key: number" section of the text, read by read; none when there is no such section,
// and none with a line on the channel when there are two or the number does not read.
template <class Id>
Id FindHiddenId(const String& text, const String& key, const char* open, const char* close, const char* channel,
                Id (*read)(const String&))
{
    constexpr Id kNone = std::is_signed_v<Id> ? Id(-1) : Id(0);
    if (open == nullptr || close == nullptr || key.Empty())
        return kNone;
    DCArray<String> sections;
    ExtractDelimitedStrings(text, sections, open, close);
    Id result = kNone;
    String before, after;
    for (const String& section : sections) {
        SplitAtFirstColon(section, before, after);
        if (!before.EqualsNoCase(key))
            continue;
        if (result != kNone) {
            ConsoleLine(0, channel) << "Error, line text \"" << text << "\" has more than one hidden ID";
            return kNone;
        }
        const Id value = read(after);
        if (value == 0 && !(after == "0")) {
            ConsoleLine(0, channel) << "Error, cannot convert id from line text \"" << text << "\" to a valid integer";
            return kNone;
        }
        result = value;
    }
    return result;
}

}  // namespace

int32_t GetHiddenId(const String& text, const String& key, const char* open, const char* close)
{
    return FindHiddenId<int32_t>(text, key, open, close, kDialogChannel, &ReadSigned);
}

uint32_t GetHiddenIdUnsigned(const String& text, const String& key, const char* open, const char* close)
{
    return FindHiddenId<uint32_t>(text, key, open, close, nullptr, &ReadUnsigned);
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
    const LanguageJoints& joints = LanguageJoints::Get();
    for (int i = 0; i < commandTexts.GetSize(); ++i) {
        const int channel = joints.ParseActingCommandChannel(commandTexts[i], speaker);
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
