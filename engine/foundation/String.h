#pragma once
// The engine's text type: bytes with value semantics. Up to 15 characters live inside the object;
// longer texts take a buffer from the StringHeap. The characters are always followed by a zero
// byte, and byte values are opaque (comparisons are unsigned). Positions and counts are 32-bit;
// out-of-range positions are clamped, so no operation reads or writes outside the text. When memory
// cannot be had, an operation leaves the String as it was (Reserve and Resize report it).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

class String {
public:
    static constexpr uint32_t npos = 0xFFFFFFFFu;
    static constexpr uint32_t kInPlaceCapacity = 15;
    static constexpr uint32_t kMaxSize = 0xFFFFFFFEu;

    String() noexcept { InitEmpty(); }
    String(const char* text);  // null gives the empty String
    String(const char* chars, uint32_t count);
    explicit String(std::string_view text);
    String(const String& other)
    {
        // In-place texts are copied whole; only heap texts need a buffer of their own.
        if (other.IsInPlace())
            std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(String));
        else
            CopyHeapText(other);
    }
    String(String&& other) noexcept;
    // Inline: most Strings are short and in place, and texts are destroyed by the thousand.
    ~String()
    {
        if (!IsInPlace())
            ReleaseBuffer();
        InitEmpty();
    }

    String& operator=(const String& other)
    {
        // An in-place text into a String holding its text in place is copied whole; a heap buffer
        // of this String is kept and filled, as the out-of-line way does.
        if (IsInPlace() && other.IsInPlace()) {
            if (this != &other)
                std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(String));
            return *this;
        }
        return AssignString(other);
    }
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);
    String& operator=(std::string_view text);

    // Core operations.
    void InitEmpty() noexcept
    {
        mInPlace[0] = '\0';
        mSize = 0;
        mCapacity = kInPlaceCapacity;
    }
    // ConstructFromChars stays with the rest of this interface, though nothing in the engine calls it.
    static String ConstructFromChars(const char* text);
    static String ConstructFromCString(const char* text);  // null gives the empty String
    // count characters of other from pos (npos: to its end); other may be this String.
    String& Assign(const String& other, uint32_t pos = 0, uint32_t count = npos);
    // The source may lie inside this String's own buffer.
    String& AssignChars(const char* chars, uint32_t count)
    {
        // A short text into room this String has is copied without a call.
        if (count - 1u < kInPlaceCapacity && count <= mCapacity && chars != nullptr) {
            char* buf = Buffer();
            CopyShort(buf, chars, count);
            buf[count] = '\0';
            mSize = count;
            return *this;
        }
        return AssignCharsGrowing(chars, count);
    }
    String& Append(const String& other, uint32_t pos = 0, uint32_t count = npos);
    String& AppendChars(const char* chars, uint32_t count)
    {
        if (count <= mCapacity - mSize && chars != nullptr) {
            char* buf = Buffer();
            std::memcpy(buf + mSize, chars, count);
            mSize += count;
            buf[mSize] = '\0';
            return *this;
        }
        return AppendGrowing(chars, count);
    }
    String& Append(const char* text)
    {
        if (text == nullptr)
            return *this;
        return AppendChars(text, ClampedSize(std::strlen(text)));
    }
    String& Append(std::string_view text) { return AppendChars(text.data(), ClampedSize(text.size())); }
    String& Append(char c)
    {
        if (mSize == mCapacity)
            return AppendGrowing(&c, 1);
        char* buf = Buffer();
        buf[mSize++] = c;
        buf[mSize] = '\0';
        return *this;
    }
    String& Insert(uint32_t pos, std::string_view text);
    // Replaces count characters from pos by text.
    String& Replace(uint32_t pos, uint32_t count, std::string_view text);
    String& Erase(uint32_t pos, uint32_t count = npos);
    void Clear();  // the capacity stays
    static String Concat(const String& a, const String& b);
    static String ConcatChars(const String& a, const char* b);
    static String ConcatCStr(const char* a, const String& b);
    String Duplicate() const { return *this; }
    // Lexicographic over unsigned bytes, then the shorter first: the key order of String maps.
    bool LessThan(const String& other) const { return *this < other; }
    static const String& EmptyString();

    // Size and storage.
    const char* CStr() const { return Buffer(); }
    const char* c_str() const { return Buffer(); }
    const char* Data() const { return Buffer(); }
    char* Data() { return Buffer(); }
    uint32_t Length() const { return mSize; }
    uint32_t Size() const { return mSize; }
    uint32_t Capacity() const { return mCapacity; }
    bool Empty() const { return mSize == 0; }
    bool IsInPlace() const { return mCapacity == kInPlaceCapacity; }
    // Room for count characters; false when memory cannot be had.
    bool Reserve(uint32_t count);
    // Cuts or pads (with fill) to count characters; false when memory cannot be had.
    bool Resize(uint32_t count, char fill = '\0');
    // The character at i, or 0 at and past the end.
    char operator[](uint32_t i) const { return i < mSize ? Buffer()[i] : '\0'; }
    char Back() const { return mSize ? Buffer()[mSize - 1] : '\0'; }
    const char* begin() const { return Buffer(); }
    const char* end() const { return Buffer() + mSize; }
    std::string_view View() const { return std::string_view(Buffer(), mSize); }
    operator std::string_view() const { return View(); }

    // Searches give npos when there is no match.
    uint32_t Find(std::string_view text, uint32_t pos = 0) const
    {
        const size_t at = View().find(text, pos);
        return at == std::string_view::npos ? npos : uint32_t(at);
    }
    uint32_t Find(char c, uint32_t pos = 0) const
    {
        const size_t at = View().find(c, pos);
        return at == std::string_view::npos ? npos : uint32_t(at);
    }
    uint32_t RFind(std::string_view text, uint32_t pos = npos) const;
    uint32_t RFind(char c, uint32_t pos = npos) const;
    uint32_t FindFirstOf(std::string_view chars, uint32_t pos = 0) const;
    // The first position at or after pos holding one of the first count characters of set (count
    // is cut to the set's length); npos (-1) for a count of 0 or a pos at or past the end.
    uint32_t FindFirstOf(std::string_view set, uint32_t pos, uint32_t count) const;
    String Substr(uint32_t pos, uint32_t count = npos) const;

    // Text utilities.
    // This String is the pattern ('*' any run, '?' any one character but '.', letters in any case).
    bool MatchesWildcard(const String& text) const;
    bool MatchesWildcard(const char* text) const;
    // 0 when text matches, 1 otherwise.
    int CompareWildcard(const String& text) const;
    int CompareWildcard(const char* text) const;
    void ToLower();  // ASCII letters only
    void ToUpper();
    String ToLowerCopy() const;
    void ForwardToBackSlashes();
    void SpacesToUnderscores();
    // ':', '"', '<', '>', ' ', '*' and '?' become '_'.
    void MakeFileNameSafe();
    void RemoveSpaces();
    // Removes every character that occurs in chars.
    void RemoveChars(const String& chars);
    // Space, tab, CR and LF at both ends.
    void Trim();
    void TrimTrailingNewlines();
    bool StartsWith(std::string_view text) const;
    bool EndsWith(std::string_view text) const;
    bool Contains(std::string_view text) const;
    bool EqualsNoCase(std::string_view text) const;
    bool ContainsNoCase(std::string_view text) const;
    // Replaces every occurrence of search, scanning forward past each replacement; an empty
    // search does nothing.
    void ReplaceAll(std::string_view search, std::string_view replacement);
    // Removes each run from an opening delimiter through the next closing delimiter; with
    // tidySpaces the spaces around the run are reduced to one (none after a full stop's one).
    void RemoveDelimited(std::string_view open, std::string_view close, bool tidySpaces);
    void EscapeBackslashes();  // each backslash becomes two
    bool HasPathSeparator() const;
    String FileName() const;   // after the last backslash, else the last '/', else all
    String FilePath() const;   // through the last backslash, else the last '/', else empty
    String Extension() const;  // after the last '.', else empty
    void RemoveExtension();    // cuts at the last '.'
    void SetExtension(const char* extension);  // without the dot; null counts as empty
    static String ConstructFromInt(int32_t value);
    static String ConstructFromUnsigned(uint32_t value);
    static String ConstructFromUInt64(uint64_t value);
    // CRC-32 of the bytes (ASCII lower-cased unless caseSensitive); 0 for the empty String.
    uint32_t Crc32(bool caseSensitive) const;

    String& operator+=(const String& other) { return Append(other); }
    String& operator+=(const char* text) { return Append(text); }
    String& operator+=(std::string_view text) { return Append(text); }
    String& operator+=(char c) { return Append(c); }

    friend bool operator==(const String& a, const String& b) { return a.View() == b.View(); }
    friend bool operator==(const String& a, const char* b);
    friend bool operator==(const String& a, std::string_view b) { return a.View() == b; }
    // Inline: map look-ups compare keys at every level of the tree, and a call per comparison
    // cost more than the comparison itself. memcmp orders by unsigned bytes.
    friend bool operator<(const String& a, const String& b) noexcept
    {
        const int c = std::memcmp(a.Buffer(), b.Buffer(), a.mSize < b.mSize ? a.mSize : b.mSize);
        return c != 0 ? c < 0 : a.mSize < b.mSize;
    }
    friend std::strong_ordering operator<=>(const String& a, const String& b) noexcept
    {
        const int c = std::memcmp(a.Buffer(), b.Buffer(), a.mSize < b.mSize ? a.mSize : b.mSize);
        if (c != 0)
            return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        return a.mSize <=> b.mSize;
    }

private:
    char* Buffer() { return mCapacity == kInPlaceCapacity ? mInPlace : mHeap; }
    const char* Buffer() const { return mCapacity == kInPlaceCapacity ? mInPlace : mHeap; }
    static uint32_t ClampedSize(size_t n) { return n < kMaxSize ? uint32_t(n) : kMaxSize; }
    // Moves the text into a buffer of at least count characters.
    bool Grow(uint64_t count);
    String& AppendGrowing(const char* chars, uint32_t count);
    void CopyHeapText(const String& other);
    String& AssignString(const String& other);
    // Empty, long, or more than the capacity.
    String& AssignCharsGrowing(const char* chars, uint32_t count);
    // 1 to 15 characters; every byte is loaded before any is stored, so the ranges may overlap.
    static void CopyShort(char* to, const char* from, uint32_t count)
    {
        if (count >= 8) {
            uint64_t head, tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + count - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + count - 8, &tail, 8);
        } else if (count >= 4) {
            uint32_t head, tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + count - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + count - 4, &tail, 4);
        } else {
            const char first = from[0], middle = from[count / 2], last = from[count - 1];
            to[0] = first;
            to[count / 2] = middle;
            to[count - 1] = last;
        }
    }
    void ReleaseBuffer();

    union {
        char mInPlace[kInPlaceCapacity + 1];
        char* mHeap;
    };
    uint32_t mSize;
    uint32_t mCapacity;
};

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);
String operator+(const String& a, char b);

// Case-insensitive wildcard match of a zero-terminated text against a pattern (see String).
bool WildcardMatch(const char* text, const char* pattern);

template <>
struct std::hash<String> {
    size_t operator()(const String& s) const noexcept { return std::hash<std::string_view>()(s.View()); }
};
