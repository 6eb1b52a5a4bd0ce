// Opens an archive over arbitrary bytes and reads every file in it, in pieces that cross chunks,
// and walks its names the ways the file system does. An entry that is itself an archive is opened
// through the outer archive's file and read the same way, one level deep.
#include "foundation/DebugOutput.h"
#include "meta/FileMemory.h"
#include "meta/KZArchive.h"

#include <cstddef>
#include <cstdint>

namespace {

// Reads every file of the archive; inner archives (names ending in ".kzarch") are opened through
// the outer archive's file while depth allows.
void ReadArchive(KZArchive& archive, int depth, size_t size, int& budget)
{
    uint8_t buffer[1500];
    for (int i = 0; i < archive.GetEntryCount() && budget > 0; ++i) {
        const char* name = archive.GetEntry(i).mpName;
        FileInterface* entry = archive.OpenFile(name, FileInterface::kModeRead);
        if (entry == nullptr)
            continue;
        const int piece = 1 + int(size % sizeof(buffer));
        for (int n = entry->Read(buffer, piece); n > 0 && budget > 0; n = entry->Read(buffer, piece))
            budget -= n;
        entry->Seek(7, FileInterface::kSeekEnd);
        budget -= entry->Read(buffer, sizeof(buffer));
        archive.CloseAndDeleteFile(entry);
        if (depth > 0 && String(name).EndsWith(".kzarch")) {
            KZArchive inner;
            inner.OpenFromFile(String("inner.kzarch"), archive.OpenFile(name, FileInterface::kModeRead));
            ReadArchive(inner, depth - 1, size, budget);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        return true;
    }();
    (void)sReady;
    if (size > (1u << 20))
        return 0;
    auto* file = new FileMemory();
    file->SetName("fuzz.kzarch");
    if (size != 0)
        file->Write(data, int(size));
    file->Seek(0, FileInterface::kSeekSet);

    KZArchive archive;
    archive.OpenFromFile("fuzz.kzarch", file);
    // Highly compressible chunks could inflate a megabyte of input into a gigabyte; a budget
    // keeps each run short without skipping any kind of read.
    int budget = 1 << 20;
    ReadArchive(archive, 1, size, budget);
    Set<String> names;
    archive.GetFileNames(names, "*.*");
    for (String name = archive.FindFirstFile("*"); name.Length() != 0; name = archive.FindNextFile("*")) {
    }
    String mask("*a*");
    archive.CompleteName(mask);
    archive.FindDirectory("scripts\\");
    return 0;
}
