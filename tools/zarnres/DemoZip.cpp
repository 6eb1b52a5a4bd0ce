// The demo's zip file: one of its scripts kept in a zip, which the game-data folder's scan mounts
// as a directory, so the script loads through the zip like any other.

#include "ResourceWriter.h"

#include <minizip/zip.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kZipName = "demo_scripts.zip";

const char* const kZippedScript =
    "-- Kept inside demo_scripts.zip: the engine reads it through the zip's directory.\n"
    "print(\"Demo: a script from a zip file ran\")\n";

bool WriteDemoZip(ResourceWriterContext& context)
{
    const std::string host = context.GetHostFolder() + "/" + kZipName;
    zipFile zip = zipOpen(host.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        std::fprintf(stderr, "zarnres: %s cannot be created\n", host.c_str());
        return false;
    }
    zip_fileinfo info{};
    bool ok = zipOpenNewFileInZip(zip, "demo_zipped.lua", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_BEST_COMPRESSION) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, kZippedScript, unsigned(std::strlen(kZippedScript))) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    if (!ok) {
        std::fprintf(stderr, "zarnres: %s was not written\n", kZipName);
        std::remove(host.c_str());
        return false;
    }
    context.NoteWritten(kZipName);
    return true;
}

ResourceWriter sDemoZip("demo-zip", "the demo's zip file of scripts", &WriteDemoZip);

} // namespace
