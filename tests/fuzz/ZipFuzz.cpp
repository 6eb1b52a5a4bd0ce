// Opens a zip over arbitrary bytes as a zip directory, as a folder scan would, and reads every
// entry it lists, then walks its names the ways the file system does.
#include "FuzzBytesDirectory.h"

#include "foundation/DebugOutput.h"
#include "meta/DirectoryZip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        return true;
    }();
    (void)sReady;
    if (size > (1u << 20))
        return 0;
    FuzzBytesDirectory folder(".zip");
    folder.mBytes.assign(data, data + size);
    DirectoryZip zip;
    zip.Open(&folder, String("c:\\fuzz\\fuzz.zip"));

    // An entry may claim to inflate to gigabytes; a budget keeps each run short.
    int budget = 1 << 22;
    uint8_t buffer[1500];
    const int piece = 1 + int(size % sizeof(buffer));
    for (const auto& entry : zip.GetEntries()) {
        if (budget <= 0)
            break;
        FileInterface* file = zip.OpenFile(entry.first, FileInterface::kModeRead);
        if (file == nullptr)
            continue;
        for (int n = file->Read(buffer, piece); n > 0 && budget > 0; n = file->Read(buffer, piece))
            budget -= n;
        zip.CloseAndDeleteFile(file);
    }
    Set<String> names;
    zip.GetFileNames(names, "*.*");
    for (String name = zip.FindFirstFile("*"); name.Length() != 0; name = zip.FindNextFile("*")) {
    }
    zip.FindDirectory("c:\\fuzz\\data/");
    return 0;
}
