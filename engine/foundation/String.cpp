/*
 * Keeps text either inside the object or in a StringHeap block of mCapacity + 1 bytes, the extra
 * one for the terminator. Edits that shift text or outgrow the buffer run through Replace, which
 * finishes a new block before it releases the old one. When the size would pass kMaxSize or no
 * memory is to be had, Replace leaves the text as it was and says nothing, while Grow, Reserve and
 * Resize return false.
 */
#include "foundation/String.h"

#include "foundation/StringHeap.h"

#include <algorithm>
#include <cstring>

namespace {

// The capacity for a need of count characters grown from old: the need with its four low bits set,
// or half as much again as before when that is larger, so appends stay amortised.
uint32_t GrownCapacity(uint32_t count, uint32_t old)
{
    // A need of 20 from 15 gives 31. A need of 48 from 47 gives 63 at first, but 21 < 23, so half
    // as much again wins: 70. Near kMaxSize the exact need is used.
    uint32_t c = count | 15u;
    if (c > String::kMaxSize)
        c = count;
    else if (c / 3 < old / 2 && old <= String::kMaxSize - old / 2)
        c = old + old / 2;
    return c;
}

uint32_t Clamp(uint32_t pos, uint32_t size)
{
    // A position past the end becomes the end, so the callers' unsigned size - pos cannot wrap.
    return pos < size ? pos : size;
}

bool Overlaps(const char* chars, const char* buffer, uint32_t capacity)
{
    // Compared as integers because ordering pointers into unrelated arrays is unspecified. The
    // bound includes the terminator's place.
    const uintptr_t p = reinterpret_cast<uintptr_t>(chars);
    const uintptr_t b = reinterpret_cast<uintptr_t>(buffer);
    return p >= b && p - b <= capacity;
}

} // namespace

String::String(const char* text)
{
    // Appending relies on a valid size and capacity, so the empty state has to be set first.
    InitEmpty();
    if (text != nullptr)
        AppendChars(text, uint32_t(std::min<size_t>(std::strlen(text), kMaxSize)));
}

String::String(const char* chars, uint32_t count)
{
    InitEmpty();
    AppendChars(chars, count);
}

String::String(std::string_view text)
{
    InitEmpty();
    AppendChars(text.data(), uint32_t(std::min<size_t>(text.size(), kMaxSize)));
}

void String::CopyHeapText(const String& other)
{
    InitEmpty();
    AppendChars(other.Buffer(), other.mSize);
}

String::String(String&& other) noexcept
{
    // The raw bytes carry over either the in-place text or the heap pointer. Emptying other then
    // ends its claim on the block, which would otherwise be freed twice.
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(String));
    other.InitEmpty();
}

void String::ReleaseBuffer()
{
    // The size must match the one allocated, so callers change mHeap and mCapacity only after this
    // call.
    if (!IsInPlace())
        StringHeap::Free(mHeap, mCapacity + 1);
}

String& String::AssignString(const String& other)
{
    if (this != &other)
        AssignChars(other.Buffer(), other.mSize);
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    if (this != &other) {
        ReleaseBuffer();
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(String));
        other.InitEmpty();
    }
    return *this;
}

String& String::operator=(const char* text)
{
    if (text == nullptr) {
        Clear();
        return *this;
    }
    return AssignChars(text, uint32_t(std::min<size_t>(std::strlen(text), kMaxSize)));
}

String& String::operator=(std::string_view text)
{
    return AssignChars(text.data(), uint32_t(std::min<size_t>(text.size(), kMaxSize)));
}

String String::ConstructFromChars(const char* text)
{
    return String(text);
}

String String::ConstructFromCString(const char* text)
{
    return String(text);
}

bool String::Grow(uint64_t count)
{
    if (count <= mCapacity)
        return true;
    if (count > kMaxSize)
        return false;
    const uint32_t capacity = GrownCapacity(uint32_t(count), mCapacity);
    char* fresh = static_cast<char*>(StringHeap::Allocate(capacity + 1));
    if (fresh == nullptr)
        return false;
    // One byte more than the size, to bring the terminator along.
    std::memcpy(fresh, Buffer(), mSize + 1);
    ReleaseBuffer();
    mHeap = fresh;
    mCapacity = capacity;
    return true;
}

bool String::Reserve(uint32_t count)
{
    return Grow(count);
}

bool String::Resize(uint32_t count, char fill)
{
    if (count > kMaxSize || !Grow(count))
        return false;
    char* buf = Buffer();
    // Only the added characters are filled: "ab" resized to 4 with 'x' becomes "abxx". Shrinking
    // keeps the capacity.
    if (count > mSize)
        std::memset(buf + mSize, fill, count - mSize);
    mSize = count;
    buf[count] = '\0';
    return true;
}

String& String::Assign(const String& other, uint32_t pos, uint32_t count)
{
    pos = Clamp(pos, other.mSize);
    count = std::min(count, other.mSize - pos);
    if (&other == this) {
        // The tail goes first, while pos still counts from the old start: "abcdef" with pos 2 and
        // count 3 becomes "abcde", then "cde".
        Erase(pos + count);
        Erase(0, pos);
        return *this;
    }
    return AssignChars(other.Buffer() + pos, count);
}

String& String::AssignCharsGrowing(const char* chars, uint32_t count)
{
    if (count == 0 || chars == nullptr) {
        Clear();
        return *this;
    }
    if (count <= mCapacity) {
        char* buf = Buffer();
        // memmove, since chars may point into this string's own buffer.
        std::memmove(buf, chars, count);
        buf[count] = '\0';
        mSize = count;
        return *this;
    }
    return Replace(0, mSize, std::string_view(chars, count));
}

String& String::Append(const String& other, uint32_t pos, uint32_t count)
{
    pos = Clamp(pos, other.mSize);
    count = std::min(count, other.mSize - pos);
    return AppendChars(other.Buffer() + pos, count);
}

String& String::AppendGrowing(const char* chars, uint32_t count)
{
    if (count == 0 || chars == nullptr)
        return *this;
    return Replace(mSize, 0, std::string_view(chars, count));
}

String& String::Insert(uint32_t pos, std::string_view text)
{
    return Replace(pos, 0, text);
}

String& String::Replace(uint32_t pos, uint32_t count, std::string_view text)
{
    pos = Clamp(pos, mSize);
    count = std::min(count, mSize - pos);
    if (text.size() > kMaxSize)
        return *this;
    const uint32_t n = uint32_t(text.size());
    // Summed in 64 bits so that the limit is tested before anything can wrap.
    const uint64_t newSize = uint64_t(mSize) - count + n;
    if (newSize > kMaxSize)
        return *this;
    char* buf = Buffer();
    // Replacing 3 characters at 1 of "hello" with "XY" leaves a tail of 1 and a new size of 4:
    // "hXYo".
    const uint32_t tail = mSize - pos - count;

    if (newSize > mCapacity) {
        // Build into a fresh buffer while the old one (which text may point into) still exists.
        const uint32_t capacity = GrownCapacity(uint32_t(newSize), mCapacity);
        char* fresh = static_cast<char*>(StringHeap::Allocate(capacity + 1));
        if (fresh == nullptr)
            return *this;
        std::memcpy(fresh, buf, pos);
        // An empty view may hold a null pointer, which memcpy must not be given even for no bytes.
        if (n)
            std::memcpy(fresh + pos, text.data(), n);
        std::memcpy(fresh + pos + n, buf + pos + count, tail);
        fresh[newSize] = '\0';
        ReleaseBuffer();
        mHeap = fresh;
        mCapacity = capacity;
        mSize = uint32_t(newSize);
        return *this;
    }

    // Inserting the "cd" of "abcd" at its own front would otherwise read "ab" after the shift.
    // With no tail or an equal length nothing shifts, and the memmove below copes with overlap.
    if (n != 0 && tail != 0 && n != count && Overlaps(text.data(), buf, mCapacity)) {
        // Moving the tail would shift the source under us; take a copy first.
        const String copy(text);
        return Replace(pos, count, copy.View());
    }
    if (tail != 0 && n != count)
        std::memmove(buf + pos + n, buf + pos + count, tail);
    if (n)
        std::memmove(buf + pos, text.data(), n);
    mSize = uint32_t(newSize);
    buf[mSize] = '\0';
    return *this;
}

String& String::Erase(uint32_t pos, uint32_t count)
{
    if (pos >= mSize)
        return *this;
    count = std::min(count, mSize - pos);
    char* buf = Buffer();
    // The extra byte moves the terminator down with the tail.
    std::memmove(buf + pos, buf + pos + count, mSize - pos - count + 1);
    mSize -= count;
    return *this;
}

void String::Clear()
{
    // The buffer is kept for reuse.
    mSize = 0;
    Buffer()[0] = '\0';
}

String String::Concat(const String& a, const String& b)
{
    String s;
    // Reserving the joint size up front spares the second append a reallocation.
    s.Reserve(uint32_t(std::min<uint64_t>(uint64_t(a.mSize) + b.mSize, kMaxSize)));
    s.AppendChars(a.Buffer(), a.mSize);
    s.AppendChars(b.Buffer(), b.mSize);
    return s;
}

String String::ConcatChars(const String& a, const char* b)
{
    String s(a);
    s.Append(b);
    return s;
}

String String::ConcatCStr(const char* a, const String& b)
{
    String s(a);
    s.AppendChars(b.Buffer(), b.mSize);
    return s;
}

const String& String::EmptyString()
{
    // Built on first use, so it is ready even for static initialisers in other source files.
    static const String empty;
    return empty;
}

uint32_t String::RFind(std::string_view text, uint32_t pos) const
{
    // The class's 32-bit npos and string_view's size_t one are translated in both directions.
    const size_t at = View().rfind(text, pos == npos ? std::string_view::npos : pos);
    return at == std::string_view::npos ? npos : uint32_t(at);
}

uint32_t String::RFind(char c, uint32_t pos) const
{
    const size_t at = View().rfind(c, pos == npos ? std::string_view::npos : pos);
    return at == std::string_view::npos ? npos : uint32_t(at);
}

uint32_t String::FindFirstOf(std::string_view chars, uint32_t pos) const
{
    const size_t at = View().find_first_of(chars, pos);
    return at == std::string_view::npos ? npos : uint32_t(at);
}

uint32_t String::FindFirstOf(std::string_view set, uint32_t pos, uint32_t count) const
{
    if (count == 0 || pos >= mSize)
        return npos;
    // count limits the characters looked for, not the stretch searched: set "xyz" with count 2
    // looks for x or y.
    return FindFirstOf(set.substr(0, count), pos);
}

String String::Substr(uint32_t pos, uint32_t count) const
{
    pos = Clamp(pos, mSize);
    return String(Buffer() + pos, std::min(count, mSize - pos));
}

bool operator==(const String& a, const char* b)
{
    // Null compares equal to an empty string, and building a string_view from it would be
    // undefined.
    if (b == nullptr)
        return a.Empty();
    return a.View() == std::string_view(b);
}

String operator+(const String& a, const String& b)
{
    return String::Concat(a, b);
}

String operator+(const String& a, const char* b)
{
    return String::ConcatChars(a, b);
}

String operator+(const char* a, const String& b)
{
    return String::ConcatCStr(a, b);
}

String operator+(const String& a, char b)
{
    String s;
    s.Reserve(a.Length() + 1);
    s.Append(a);
    s.Append(b);
    return s;
}
