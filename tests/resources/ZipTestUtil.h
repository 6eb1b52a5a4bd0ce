#pragma once
// Zip fixtures written with minizip's own writer: entries stored or deflated, at the root or in
// folders, with or without a local extra field.

#include <minizip/zip.h>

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
