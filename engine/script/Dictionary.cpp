#include "script/Dictionary.h"

#include "foundation/Crc.h"
#include "os/File.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Asks again after a short read, so a source may hand out its bytes in pieces.
size_t ReadFull(Dictionary::Source& source, uint8_t* out, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const size_t got = source.Read(out + done, count - done);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

class MemorySource final : public Dictionary::Source {
public:
    MemorySource(const uint8_t* data, size_t size) : mpData(data), mSize(data != nullptr ? size : 0) {}
    size_t Read(uint8_t* out, size_t count) override
    {
        const size_t n = std::min(count, mSize - mAt);
        std::copy_n(mpData + mAt, n, out);
        mAt += n;
        return n;
    }

private:
    const uint8_t* mpData;
    size_t mSize;
    size_t mAt = 0;
};

// Records are a few bytes each: reading the file in blocks keeps it to a few system calls.
class FileSource final : public Dictionary::Source {
public:
    explicit FileSource(os::File& file) : mFile(file) {}
    size_t Read(uint8_t* out, size_t count) override
    {
        if (mAt == mEnd) {
            mAt = 0;
            mEnd = mFile.Read(mBuffer, sizeof mBuffer);
        }
        const size_t n = std::min(count, mEnd - mAt);
        std::copy_n(mBuffer + mAt, n, out);
        mAt += n;
        return n;
    }

private:
    os::File& mFile;
    uint8_t mBuffer[0x10000];
    size_t mAt = 0;
    size_t mEnd = 0;
};

constexpr size_t kKeptPositions = 4096;

// The finished CRC-32 of the text's bytes from at, for every length a word can have; lengths that
// run past the end are not filled.
struct Checksums {
    uint32_t mOfLength[Dictionary::kMaxWordLength + 1];
};

void ChecksumsFrom(const char* bytes, size_t size, size_t at, Checksums& out)
{
    static const uint32_t* const sTable = CRC32ByteTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t length = 1; length <= Dictionary::kMaxWordLength && at + length <= size; ++length) {
        crc = sTable[(crc ^ uint8_t(bytes[at + length - 1])) & 0xFF] ^ (crc >> 8);
        out.mOfLength[length] = ~crc;
    }
}

} // namespace

Dictionary& Dictionary::Get()
{
    static Dictionary sDictionary;
    return sDictionary;
}

int Dictionary::BucketOf(const char* bytes, size_t count)
{
    return int(CRC32(0, bytes, uint32_t(std::min<size_t>(count, UINT32_MAX))) >> 24);
}

void Dictionary::Clear()
{
    mBuckets.ClearElements();
    mFilter.clear();
    mFilterMask = 0;
}

void Dictionary::BuildFilter()
{
    // About sixteen bits per word keeps the filter's false answers near one in twenty.
    size_t bits = 4096;
    const size_t words = size_t(GetWordCount());
    while (bits < words * 16 && bits < (size_t(1) << 24))
        bits *= 2;
    mFilter.assign(bits / 64, 0);
    mFilterMask = uint32_t(bits - 1);
    for (const Set<String>& bucket : mBuckets) {
        for (const String& word : bucket) {
            const uint32_t bit = CRC32(0, word.c_str(), word.Length()) & mFilterMask;
            mFilter[bit / 64] |= uint64_t(1) << (bit % 64);
        }
    }
}

void Dictionary::Reset()
{
    Clear();
    if (!mBuckets.SetCapacity(kBucketCount))
        return;
    for (int i = 0; i < kBucketCount; ++i)
        mBuckets.AppendElement(Set<String>());
    BuildFilter();
}

String Dictionary::Load(Source& source)
{
    Reset();
    if (!IsLoaded())
        return String();
    uint8_t header[kHeaderSize];
    if (ReadFull(source, header, kHeaderSize) < kHeaderSize)
        return String("it is shorter than its 4-byte header");
    uint8_t word[255];
    uint8_t length = 0;
    String damage;
    // at: where the record being read starts.
    for (uint32_t at = kHeaderSize; ReadFull(source, &length, 1) == 1; at += 1 + uint32_t(length)) {
        if (ReadFull(source, word, length) < length) {
            damage = String("its word at byte ") + String::ConstructFromUnsigned(at) + " is cut short";
            break;
        }
        if (length < kMinWordLength || length > kMaxWordLength)
            continue;
        String text(reinterpret_cast<const char*>(word), length);
        text.ToUpper();
        mBuckets[BucketOf(text.c_str(), text.Length())].insert(text);
    }
    BuildFilter();
    return damage;
}

String Dictionary::LoadBytes(const uint8_t* data, size_t size)
{
    MemorySource source(data, size);
    return Load(source);
}

bool Dictionary::LoadFile(const std::string& hostPath, String& damage)
{
    Reset();
    damage = String();
    os::File file;
    if (file.Open(hostPath, os::FileMode::ReadExisting) != os::OsError::Ok)
        return false;
    // The source's block is too big for the stack of a script call.
    auto source = std::make_unique<FileSource>(file);
    damage = Load(*source);
    return true;
}

int Dictionary::GetWordCount() const
{
    int count = 0;
    for (const Set<String>& bucket : mBuckets)
        count += int(bucket.size());
    return count;
}

bool Dictionary::Contains(uint32_t crc, const char* bytes, size_t count) const
{
    const uint32_t bit = crc & mFilterMask;
    if ((mFilter[bit / 64] & (uint64_t(1) << (bit % 64))) == 0)
        return false;
    const Set<String>& bucket = mBuckets[int(crc >> 24)];
    return bucket.find(String(bytes, uint32_t(count))) != bucket.end();
}

bool Dictionary::Match(std::string_view word) const
{
    if (!IsLoaded() || word.size() > kMaxWordLength)
        return false;
    return Contains(CRC32(0, word.data(), uint32_t(word.size())), word.data(), word.size());
}

bool Dictionary::MatchSubString(std::string_view text, int minimum, String& found) const
{
    if (!IsLoaded() || text.empty())
        return false;
    // Reused from call to call: the text's upper-case copy and the checksums at each position.
    thread_local std::string tUpper;
    thread_local std::vector<Checksums> tChecksums;
    tUpper.assign(text);
    for (char& c : tUpper)
        c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    const char* bytes = tUpper.data();
    const size_t size = tUpper.size();
    // Only lengths a listed word can have are searched; the others would find nothing. The whole
    // text is tried whatever the minimum, then every shorter length down to it.
    const size_t lowest = std::max<size_t>(size_t(std::max(minimum, 1)), kMinWordLength);
    const size_t first = size <= kMaxWordLength ? size : std::min(size - 1, kMaxWordLength);
    if (first < kMinWordLength || (first < lowest && first != size))
        return false;
    // Each position's checksums are worked out once for all lengths; a long text is checksummed
    // candidate by candidate instead of holding them all.
    const size_t positions = size - std::min(first, lowest) + 1;
    const bool kept = positions <= kKeptPositions;
    tChecksums.resize(kept ? positions : 0);
    for (size_t at = 0; kept && at < positions; ++at)
        ChecksumsFrom(bytes, size, at, tChecksums[at]);
    const auto checksum = [&](size_t at, size_t length) {
        return kept ? tChecksums[at].mOfLength[length] : CRC32(0, bytes + at, uint32_t(length));
    };
    for (size_t length = first; length >= kMinWordLength; --length) {
        if (length < lowest && length != size)
            break;
        for (size_t at = 0; at + length <= size; ++at) {
            if (bytes[at] != ' ' && Contains(checksum(at, length), bytes + at, length)) {
                found = String(bytes + at, uint32_t(length));
                return true;
            }
        }
    }
    return false;
}

std::vector<uint8_t> Dictionary::Encode(const std::vector<std::string>& words)
{
    std::vector<uint8_t> bytes(kHeaderSize, 0);
    for (const std::string& word : words) {
        const size_t length = std::min<size_t>(word.size(), 255);
        bytes.push_back(uint8_t(length));
        bytes.insert(bytes.end(), word.begin(), word.begin() + long(length));
    }
    return bytes;
}
