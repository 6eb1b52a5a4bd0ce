#pragma once
// A zip's central directory, found where the stock reader finds it and read in large blocks, one
// record after the other. The stock reader reads a record a field at a time, which costs a zip of
// 700,000 entries seconds; its reader still opens the entries, by the positions read here.
//
// The zip64 extra field of a record holds only the values whose fields in the record are all ones,
// in the order the format gives (inflated size, packed size, local header offset, disk): a writer
// may add the field when nothing needs it (Info-ZIP from a pipe does), and its bytes then stand
// for nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class FileInterface;

struct ZipCentralRecord {
    uint64_t position = 0;  // of the record, as the stock reader counts (after any bytes before the zip)
    uint64_t index = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t packedSize = 0;
    uint64_t inflatedSize = 0;
    uint64_t localHeader = 0;  // in the file
    // A zip64 field held any of its values, which the stock reader does not read (nor open the
    // entry by, when its local header holds them plainly).
    bool inZip64 = false;
    // A symbolic link, as zip -y and bsdtar store one from a Unix host: its data is the path it
    // points to, not a file's contents.
    bool link = false;
    uint64_t recordSize = 0;  // with its name, extra field and comment
    std::string_view name;    // the record's bytes, while the visit lasts
    std::string_view extra;   // likewise
};

class ZipCentralDirectory {
public:
    ZipCentralDirectory();
    ~ZipCentralDirectory();

    // Finds the end records as the stock reader does; false when they cannot be read.
    bool Locate(FileInterface& file);
    // Where the first record lies, as the stock reader counts.
    uint64_t GetFirstRecord() const { return mFirstRecord; }
    // Reads records from the first while one follows the last (the count in the end records may
    // have wrapped), calling visit with each; the number read.
    uint64_t ReadRecords(FileInterface& file, const std::function<void(const ZipCentralRecord&)>& visit);

private:
    struct Block;
    std::unique_ptr<Block> mpBlock;
    int64_t mBytesBefore = 0;
    uint64_t mFirstRecord = 0;
};
