#pragma once
// A name reduced to its case-insensitive 64-bit CRC. The text is not kept; two names are the same
// Symbol when their checksums agree. Data files store the value itself (mCrc64).

#include <cstddef>
#include <cstdint>
#include <string_view>  // also declares std::hash

class String;

class Symbol {
public:
    Symbol() = default;
    Symbol(const char* text);  // null gives the empty Symbol (0)
    Symbol(const String& text);  // hashes up to the first zero byte
    explicit Symbol(std::string_view text);  // likewise

    static Symbol FromCrc64(uint64_t crc)
    {
        Symbol s;
        s.mCrc64 = crc;
        return s;
    }

    // Continues the checksum: the result is the Symbol of this name followed by text.
    Symbol& Concat(const char* text);
    Symbol& Concat(const String& text);

    void Reset() { mCrc64 = 0; }
    uint64_t GetCRC() const { return mCrc64; }
    void SetCRC(uint64_t crc) { mCrc64 = crc; }
    bool IsEmpty() const { return mCrc64 == 0; }

    friend bool operator==(const Symbol& a, const Symbol& b) { return a.mCrc64 == b.mCrc64; }
    friend bool operator<(const Symbol& a, const Symbol& b) { return a.mCrc64 < b.mCrc64; }

    uint64_t mCrc64 = 0;
};

static_assert(sizeof(Symbol) == 8);

// The key order of maps and sets keyed by Symbol: the unsigned 64-bit value.
struct SymbolLess {
    static bool Compare(const Symbol& a, const Symbol& b) { return a.mCrc64 < b.mCrc64; }
    bool operator()(const Symbol& a, const Symbol& b) const { return a.mCrc64 < b.mCrc64; }
};

template <>
struct std::hash<Symbol> {
    // The value is already a well-mixed checksum.
    size_t operator()(const Symbol& s) const noexcept { return size_t(s.mCrc64); }
};
