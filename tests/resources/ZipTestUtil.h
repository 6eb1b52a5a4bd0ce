#pragma once
// Zip fixtures written with minizip's own writer: entries stored or deflated, at the root or in
// folders, with or without a local extra field.

#include <minizip/zip.h>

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

} // namespace ziptest
