#pragma once
// Zip fixtures written with minizip's own writer: entries stored or deflated, at the root or in
// folders, with or without a local extra field; and zips laid out byte by byte as other writers
// lay them out.

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

struct ZipEntry {
    std::string name;  // as stored, with the writer's separators
    std::string bytes;
    bool deflated = true;
    std::string localExtra;  // a whole extra field (header id, size, data), or nothing
};

// An extra field of one block: id 0xCAFE with the given data.
inline std::string ExtraBlock(const std::string& data)
{
    std::string out = "\xFE\xCA";
    out += char(data.size() & 0xFF);
    out += char(data.size() >> 8);
    return out + data;
}

// The n-th (from 0) record of a signature ("PK\x03\x04" a local header, "PK\x01\x02" a central
// one) in a zip's bytes; npos when there are fewer.
inline size_t FindRecord(const std::string& bytes, const char* signature, int n)
{
    size_t at = std::string::npos;
    for (int i = 0; i <= n; ++i) {
        at = bytes.find(std::string(signature, 4), at == std::string::npos ? 0 : at + 1);
        if (at == std::string::npos)
            break;
    }
    return at;
}

// The sizes the n-th entry declares, packed and inflated, rewritten in its local header and its
// central record alike (a writer's zip without data descriptors).
inline bool DeclareSizes(std::string& bytes, int n, uint32_t packed, uint32_t inflated)
{
    const size_t local = FindRecord(bytes, "PK\x03\x04", n);
    const size_t central = FindRecord(bytes, "PK\x01\x02", n);
    if (local == std::string::npos || central == std::string::npos)
        return false;
    auto put = [&bytes](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
    };
    put(local + 18, packed);
    put(local + 22, inflated);
    put(central + 20, packed);
    put(central + 24, inflated);
    return true;
}

inline bool WriteZip(const std::string& host, const std::vector<ZipEntry>& entries)
{
    zipFile zip = zipOpen(host.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        return false;
    bool ok = true;
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        ok = ok &&
             zipOpenNewFileInZip(zip, e.name.c_str(), &info, e.localExtra.empty() ? nullptr : e.localExtra.data(),
                                 uInt(e.localExtra.size()), nullptr, 0, nullptr, e.deflated ? Z_DEFLATED : 0,
                                 e.deflated ? Z_DEFAULT_COMPRESSION : 0) == ZIP_OK;
        ok = ok && (e.bytes.empty() || zipWriteInFileInZip(zip, e.bytes.data(), unsigned(e.bytes.size())) == ZIP_OK);
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Raw deflate, as a zip entry holds it.
inline std::string Deflate(const std::string& bytes)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::string();
    std::string out(deflateBound(&z, uLong(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : std::string();
}

// Little-endian fields appended to a zip's bytes.
struct ZipBytes {
    std::string bytes;
    ZipBytes& U16(uint32_t v) { return Put(v, 2); }
    ZipBytes& U32(uint64_t v) { return Put(v, 4); }
    ZipBytes& U64(uint64_t v) { return Put(v, 8); }
    ZipBytes& Text(const std::string& text)
    {
        bytes += text;
        return *this;
    }
    ZipBytes& Put(uint64_t v, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes += char((v >> (8 * i)) & 0xFF);
        return *this;
    }
};

// How a hand-laid zip is laid out.
struct ZipLayout {
    // As Info-ZIP's "zip -fz" writes: every local header leaves both sizes to a zip64 extra field,
    // every central record its inflated size, and zip64 end records stand before the end record,
    // whose directory offset is left to them. Each extra field begins with a time block.
    bool zip64 = false;
    // The end record's entry count as a writer that keeps it in 16 bits without zip64 records
    // stores it: wrapped past 65535.
    bool wrapCount = false;
};

inline std::string LayZip(const std::vector<ZipEntry>& entries, const ZipLayout& layout)
{
    const std::string timeBlock = std::string("UT\x05\x00\x03", 5) + std::string(4, '\x01');
    ZipBytes out;
    ZipBytes central;
    for (const ZipEntry& e : entries) {
        const std::string data = e.deflated ? Deflate(e.bytes) : e.bytes;
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.bytes.data()), uInt(e.bytes.size())));
        const uint64_t offset = out.bytes.size();
        std::string localExtra, centralExtra;
        if (layout.zip64) {
            localExtra = timeBlock + ZipBytes().U16(1).U16(16).U64(e.bytes.size()).U64(data.size()).bytes;
            centralExtra = timeBlock + ZipBytes().U16(1).U16(8).U64(e.bytes.size()).bytes;
        }
        const uint32_t method = e.deflated ? 8 : 0;
        const uint32_t version = layout.zip64 ? 45 : 20;
        out.U32(0x04034b50).U16(version).U16(0).U16(method).U32(0x5D8F63EA).U32(crc);
        if (layout.zip64)
            out.U32(0xFFFFFFFF).U32(0xFFFFFFFF);
        else
            out.U32(data.size()).U32(e.bytes.size());
        out.U16(e.name.size()).U16(localExtra.size()).Text(e.name).Text(localExtra).Text(data);
        central.U32(0x02014b50).U16(0x031E).U16(version).U16(0).U16(method).U32(0x5D8F63EA).U32(crc);
        central.U32(data.size()).U32(layout.zip64 ? 0xFFFFFFFF : e.bytes.size());
        central.U16(e.name.size()).U16(centralExtra.size()).U16(0).U16(0).U16(0).U32(0).U32(offset);
        central.Text(e.name).Text(centralExtra);
    }
    const uint64_t directory = out.bytes.size();
    const uint64_t count = entries.size();
    out.Text(central.bytes);
    if (layout.zip64) {
        const uint64_t end64 = out.bytes.size();
        out.U32(0x06064b50).U64(44).U16(0x031E).U16(45).U32(0).U32(0).U64(count).U64(count);
        out.U64(central.bytes.size()).U64(directory);
        out.U32(0x07064b50).U32(0).U64(end64).U32(1);
    }
    const uint32_t count16 = layout.wrapCount ? uint32_t(count & 0xFFFF) : uint32_t(count);
    out.U32(0x06054b50).U16(0).U16(0).U16(count16).U16(count16).U32(central.bytes.size());
    out.U32(layout.zip64 ? 0xFFFFFFFF : directory).U16(0);
    return out.bytes;
}

} // namespace ziptest
