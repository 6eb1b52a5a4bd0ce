#pragma once
// An entry of a zip file, opened by its zip directory and read front to back through one of the
// zip's readers, which it holds until it is closed. Seek moves nothing: it answers the position.
// The entry keeps its zip's readers alive, so it may outlive its directory; it closes itself
// rather than through the directory.

#include "resources/FileInterface.h"

#include <memory>

class ZipReaderPool;

class FileZip : public FileInterface {
public:
    FileZip() = default;
    // Closes first.
    ~FileZip() override;

    // Only the zip directory opens entries.
    bool Open(const String& /*name*/, int /*mode*/, uint32_t /*flags*/) override { return false; }
    // Gives the reader back to its zip; true.
    bool Close() override;
    int Seek(int /*offset*/, int /*origin*/) override { return mPosition; }
    int Tell() override { return mPosition; }
    int GetSize() override { return mSize; }
    // Bytes inflated from the entry, 0 at its end; damage ends the reads (0) with one console line.
    int Read(void* buffer, int count) override;
    int Write(const void* /*buffer*/, int /*count*/) override { return 0; }
    bool RetryAfterError() override { return false; }
    bool ReservedQuery() override { return false; }
    void SetDirectory(FileSys_Directory* /*directory*/) override {}

    // Takes the reader of a pool slot, already standing on the opened entry.
    void SetReader(std::shared_ptr<ZipReaderPool> pool, int slot, void* reader, int size);

private:
    int mSize = 0;
    void* mpReader = nullptr;
    int mPosition = 0;
    std::shared_ptr<ZipReaderPool> mpPool;
    int mSlot = -1;
    bool mbFailed = false;
};
