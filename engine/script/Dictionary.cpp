#include "script/Dictionary.h"

#include "foundation/Crc.h"
#include "os/File.h"

#include <algorithm>
#include <memory>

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

class MemorySource : public Dictionary::Source {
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
class FileSource : public Dictionary::Source {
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
}

void Dictionary::Reset()
{
    Clear();
    if (!mBuckets.SetCapacity(kBucketCount))
        return;
    for (int i = 0; i < kBucketCount; ++i)
        mBuckets.AppendElement(Set<String>());
}

void Dictionary::Load(Source& source)
{
    Reset();
    if (!IsLoaded())
        return;
    uint8_t header[kHeaderSize];
    if (ReadFull(source, header, kHeaderSize) < kHeaderSize)
        return;
    uint8_t word[255];
    uint8_t length = 0;
    while (ReadFull(source, &length, 1) == 1) {
        if (ReadFull(source, word, length) < length)
            break;
        if (length < kMinWordLength || length > kMaxWordLength)
            continue;
        String text(reinterpret_cast<const char*>(word), length);
        text.ToUpper();
        mBuckets[BucketOf(text.c_str(), text.Length())].insert(text);
    }
}

void Dictionary::LoadBytes(const uint8_t* data, size_t size)
{
    MemorySource source(data, size);
    Load(source);
}

bool Dictionary::LoadFile(const std::string& hostPath)
{
    Reset();
    os::File file;
    if (file.Open(hostPath, os::FileMode::ReadExisting) != os::OsError::Ok)
        return false;
    // The source's block is too big for the stack of a script call.
    auto source = std::make_unique<FileSource>(file);
    Load(*source);
    return true;
}

int Dictionary::GetWordCount() const
{
    int count = 0;
    for (const Set<String>& bucket : mBuckets)
        count += int(bucket.size());
    return count;
}

bool Dictionary::Contains(const char* bytes, size_t count) const
{
    const Set<String>& bucket = mBuckets[BucketOf(bytes, count)];
    return bucket.find(String(bytes, uint32_t(count))) != bucket.end();
}

bool Dictionary::Match(std::string_view word) const
{
    return IsLoaded() && word.size() <= kMaxWordLength && Contains(word.data(), word.size());
}

bool Dictionary::MatchSubString(std::string_view text, int minimum, String& found) const
{
    if (!IsLoaded() || text.empty())
        return false;
    String upper(text);
    upper.ToUpper();
    const char* bytes = upper.c_str();
    const size_t size = upper.Length();
    const auto tryLength = [&](size_t length) {
        for (size_t at = 0; at + length <= size; ++at) {
            if (bytes[at] != ' ' && Contains(bytes + at, length)) {
                found = String(bytes + at, uint32_t(length));
                return true;
            }
        }
        return false;
    };
    // Only lengths that a listed word can have are searched; the others would find nothing.
    const auto fits = [](size_t length) { return length >= kMinWordLength && length <= kMaxWordLength; };
    if (fits(size) && tryLength(size))
        return true;
    const size_t lowest = std::max<size_t>(std::max(minimum, 1), kMinWordLength);
    for (size_t length = std::min(size - 1, kMaxWordLength); length >= lowest; --length) {
        if (tryLength(length))
            return true;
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
