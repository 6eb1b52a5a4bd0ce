#pragma once
// The engine's one word list, which scripts load from a file and query: is a word listed, and
// which is the longest listed word inside a text. Words have 3 to 6 bytes and are kept upper-cased
// in 256 ordered buckets chosen by the top byte of the word's CRC-32, so a lookup searches one
// small set. A bit filter over the checksum's low bits answers most misses before any bucket is
// searched: a text of n bytes asks about some 4n candidates, nearly all of them not words. Game
// thread only.
//
// A word-list file: 4 bytes that are ignored, then records to the end of the file, each a length
// byte followed by that many bytes of the word. Words of other lengths are skipped; a record cut
// short by the end of the file ends the reading, and the file counts as damaged, as one shorter
// than its header does.

#include "foundation/DCArray.h"
#include "foundation/Set.h"
#include "foundation/String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Dictionary {
public:
    static constexpr int kBucketCount = 256;
    static constexpr uint32_t kHeaderSize = 4;
    static constexpr size_t kMinWordLength = 3;
    static constexpr size_t kMaxWordLength = 6;

    // Where the bytes of a word list come from.
    class Source {
    public:
        // Up to count bytes into out; fewer only at the end of the data.
        virtual size_t Read(uint8_t* out, size_t count) = 0;

    protected:
        ~Source() = default;
    };

    // The list every script shares.
    static Dictionary& Get();

    // Each replaces the whole list; what cannot be read leaves it empty (but loaded). The loads
    // keep the words before any damage and say why the data are damaged (empty when they are
    // whole); LoadFile gives it in damage and is false when the file does not open.
    String Load(Source& source);
    String LoadBytes(const uint8_t* data, size_t size);
    bool LoadFile(const std::string& hostPath, String& damage);
    // An empty loaded list: 256 empty buckets.
    void Reset();
    // Back to the state before the first load: no buckets at all.
    void Clear();

    // The word exactly as given: lower case never matches.
    bool Match(std::string_view word) const;
    // The longest listed word inside the upper-cased text, the leftmost of equal ones, skipping
    // start positions at spaces. Lengths from the whole text down to minimum (at least 1) are
    // tried; the whole text is tried even when it is shorter than minimum.
    bool MatchSubString(std::string_view text, int minimum, String& found) const;

    bool IsLoaded() const { return mBuckets.GetSize() == kBucketCount; }
    int GetWordCount() const;

    // The bytes of a word-list file of these words, for the engine's tools and tests; a word
    // longer than 255 bytes is cut to 255.
    static std::vector<uint8_t> Encode(const std::vector<std::string>& words);
    // The top byte of the standard CRC-32 of the bytes.
    static int BucketOf(const char* bytes, size_t count);

private:
    // crc is the finished CRC-32 of the bytes.
    bool Contains(uint32_t crc, const char* bytes, size_t count) const;
    void BuildFilter();

    DCArray<Set<String>> mBuckets;
    std::vector<uint64_t> mFilter;  // one bit per value of the checksum's low bits
    uint32_t mFilterMask = 0;
};
