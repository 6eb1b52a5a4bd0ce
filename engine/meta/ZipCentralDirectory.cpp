/*
 * Finds a zip's central directory from the end of the file and walks its records, both through one
 * block of file bytes kept in memory. Locate has to succeed before ReadRecords, because it sets
 * where the first record lies and how many bytes stand before the zip. Pointers into the block,
 * and the views handed to the visitor, hold only until a later request refills it. Sizes and
 * offsets too large for a record's own fields are taken from its zip64 extra field.
 */
#include "meta/ZipCentralDirectory.h"

#include "meta/FileInterface.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A record is at most 46 + 3 x 65,535 bytes, so one always fits in a block.
constexpr uint32_t kBlockBytes = 1 << 20;
constexpr uint32_t kRecordBytes = 46;
// The stock reader looks for its end records this far back from the end.
constexpr int64_t kMaxBack = 0xFFFF;
constexpr uint64_t kAllOnes32 = 0xFFFFFFFFu;
constexpr uint16_t kZip64ExtraId = 0x0001;

// Reads a little-endian number of up to 8 bytes, starting from the last: 34 12 gives 0x1234.
uint64_t Little(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// The values of a zip64 block whose record fields are all ones, in their order; one the block is
// too short for keeps the record's value.
void ReadZip64Field(const uint8_t* extra, size_t length, uint64_t rawOffset, ZipCentralRecord& record)
{
    size_t at = 0;
    while (length - at >= 4) {
        const uint64_t id = Little(extra + at, 2);
        const size_t size = size_t(Little(extra + at + 2, 2));
        at += 4;
        // A field that claims more than is left ends the walk. This also keeps at within length,
        // so the unsigned subtraction in the loop condition cannot wrap.
        if (size > length - at)
            return;
        if (id != kZip64ExtraId) {
            at += size;
            continue;
        }
        const uint8_t* field = extra + at;
        size_t left = size;
        // Consumes 8 bytes only for a value that is all ones. With a plain inflated size and an
        // all-ones packed size, the first call takes nothing and the second reads the field's
        // first 8 bytes. False means the field has run out, so nothing after it can be read
        // either.
        const auto take = [&](uint64_t& value) {
            if (value != kAllOnes32)
                return true;
            if (left < 8)
                return false;
            value = Little(field, 8);
            field += 8;
            left -= 8;
            record.inZip64 = true;
            return true;
        };
        if (!take(record.inflatedSize) || !take(record.packedSize))
            return;
        // The offset comes after whichever sizes were taken. One above INT64_MAX is passed over,
        // as file positions are signed.
        if (rawOffset == kAllOnes32 && left >= 8 && Little(field, 8) <= uint64_t(INT64_MAX)) {
            record.localHeader = Little(field, 8);
            record.inZip64 = true;
        }
        return;
    }
}

} // namespace

// A window on the file, refilled from the requested position whenever a range is not wholly inside
// it. Records that follow each other are thus mostly served from memory.
struct ZipCentralDirectory::Block {
    std::vector<uint8_t> bytes;
    int64_t first = 0;
    uint32_t count = 0;

    // [at, at + size) of the file in memory; null when the file does not hold it all.
    const uint8_t* At(FileInterface& file, int64_t at, uint32_t size)
    {
        if (at >= first && at - first + int64_t(size) <= int64_t(count))
            return bytes.data() + (at - first);
        if (at < 0 || size > kBlockBytes || file.Seek64(at, FileInterface::kSeekSet) != at)
            return nullptr;
        // The buffer gets its full size once and is not resized again, so a refill changes its
        // contents but not its address.
        if (bytes.empty())
            bytes.resize(kBlockBytes);
        first = at;
        count = 0;
        // One read may return less than was asked for, so reading goes on until the block is full
        // or nothing more comes. Near the end of the file the window is simply shorter.
        while (count < kBlockBytes) {
            const int got = file.Read(bytes.data() + count, int(kBlockBytes - count));
            if (got <= 0)
                break;
            count += uint32_t(got);
        }
        return size <= count ? bytes.data() : nullptr;
    }
};

ZipCentralDirectory::ZipCentralDirectory() : mpBlock(std::make_unique<Block>()) {}

ZipCentralDirectory::~ZipCentralDirectory() = default;

bool ZipCentralDirectory::Locate(FileInterface& file)
{
    const int64_t size = file.GetSize64();
    const int64_t back = std::min(kMaxBack, size);
    const int64_t tailStart = size - back;
    // The last signature that starts within the tail, as the stock reader's backward search finds it.
    const auto findLast = [&](const char* signature) -> int64_t {
        const uint8_t* tail = mpBlock->At(file, tailStart, uint32_t(back));
        if (tail == nullptr)
            return -1;
        // A signature is four bytes long, so the search starts four before the end; with a shorter
        // tail the loop does not run.
        for (int64_t i = back - 4; i >= 0; --i) {
            if (std::memcmp(tail + i, signature, 4) == 0)
                return tailStart + i;
        }
        return -1;
    };
    int64_t centralPosition = -1;
    uint64_t directorySize = 0;
    uint64_t directoryOffset = 0;
    // A zip64 locator that leads to a zip64 end record, on disk 0 of 1, takes precedence.
    const int64_t locator = findLast("PK\x06\x07");
    if (locator >= 0) {
        const uint8_t* bytes = mpBlock->At(file, locator, 20);
        // The locator must name disk 0, a total of one disk and a usable offset. If it does not,
        // or no end record is found there, the ordinary end record below is used.
        if (bytes != nullptr && Little(bytes + 4, 4) == 0 && Little(bytes + 16, 4) == 1 &&
            Little(bytes + 8, 8) != 0 && Little(bytes + 8, 8) <= uint64_t(INT64_MAX)) {
            // Taken out before the next request, which may overwrite the bytes the locator was
            // read from.
            const int64_t end64 = int64_t(Little(bytes + 8, 8));
            const uint8_t* record = mpBlock->At(file, end64, 56);
            if (record != nullptr && std::memcmp(record, "PK\x06\x06", 4) == 0) {
                centralPosition = end64;
                directorySize = Little(record + 40, 8);
                directoryOffset = Little(record + 48, 8);
            }
        }
    }
    if (centralPosition < 0) {
        const int64_t end = findLast("PK\x05\x06");
        const uint8_t* record = end >= 0 ? mpBlock->At(file, end, 22) : nullptr;
        if (record == nullptr)
            return false;
        centralPosition = end;
        directorySize = Little(record + 12, 4);
        directoryOffset = Little(record + 16, 4);
    }
    // Written as a subtraction because the sum of two 64-bit values from the file could wrap and
    // pass the test.
    if (directorySize > uint64_t(centralPosition) || directoryOffset > uint64_t(centralPosition) - directorySize)
        return false;
    // The directory ends where the end record starts, so any surplus lies before the zip. With the
    // end record at 1000, a size of 200 and an offset of 700, 100 bytes come first, and the first
    // record is read at 800.
    mBytesBefore = centralPosition - int64_t(directoryOffset + directorySize);
    mFirstRecord = directoryOffset;
    return true;
}

uint64_t ZipCentralDirectory::ReadRecords(FileInterface& file, const std::function<void(const ZipCentralRecord&)>& visit)
{
    uint64_t index = 0;
    uint64_t position = mFirstRecord;
    for (;;) {
        const int64_t at = int64_t(position) + mBytesBefore;
        const uint8_t* header = mpBlock->At(file, at, kRecordBytes);
        if (header == nullptr || std::memcmp(header, "PK\x01\x02", 4) != 0)
            break;
        const uint32_t nameLength = uint32_t(Little(header + 28, 2));
        const uint32_t extraLength = uint32_t(Little(header + 30, 2));
        const uint32_t commentLength = uint32_t(Little(header + 32, 2));
        const uint32_t total = kRecordBytes + nameLength + extraLength + commentLength;
        // The fixed part gives the three lengths, and only then can the whole record be requested.
        // That may refill the block, so the fields below are read through this new pointer.
        const uint8_t* bytes = mpBlock->At(file, at, total);
        if (bytes == nullptr)
            break;
        ZipCentralRecord record;
        record.position = position;
        record.index = index;
        record.flags = uint16_t(Little(bytes + 8, 2));
        record.method = uint16_t(Little(bytes + 10, 2));
        // Made on a Unix host, the high half of the external attributes is the file's mode.
        constexpr uint64_t kHostUnix = 3, kTypeMask = 0170000, kTypeLink = 0120000;
        // Attributes of 0xA1FF0000 give mode 0120777, whose type bits are those of a link.
        record.link = bytes[5] == kHostUnix && (Little(bytes + 38, 4) >> 16 & kTypeMask) == kTypeLink;
        record.crc = uint32_t(Little(bytes + 16, 4));
        record.packedSize = Little(bytes + 20, 4);
        record.inflatedSize = Little(bytes + 24, 4);
        const uint64_t rawOffset = Little(bytes + 42, 4);
        record.localHeader = rawOffset;
        // Both sizes must already be set, since the function looks for all ones in them.
        ReadZip64Field(bytes + kRecordBytes + nameLength, extraLength, rawOffset, record);
        // Offsets from either source count from the start of the zip, so the shift is applied
        // once, after the zip64 value may have replaced the first.
        record.localHeader += uint64_t(mBytesBefore);
        record.recordSize = total;
        record.name = std::string_view(reinterpret_cast<const char*>(bytes + kRecordBytes), nameLength);
        record.extra = std::string_view(reinterpret_cast<const char*>(bytes + kRecordBytes + nameLength), extraLength);
        visit(record);
        position += total;
        ++index;
    }
    return index;
}
