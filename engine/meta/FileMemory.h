#pragma once
// A growable file held in memory, in 64 KB blocks that never move once written. Seeks stay
// within the data, so the file only grows by writing.

#include "meta/FileInterface.h"

class FileMemory : public FileInterface {
public:
    static constexpr int kBlockSize = 0x10000;

    FileMemory();
    ~FileMemory() override;

    bool Open(const String& name, int mode, uint32_t flags) override;
    // Frees every block; the file is empty afterwards.
    bool Close() override;
    // Origin 2 counts back from the end (size - offset); the result is clamped to 0..size.
    int Seek(int offset, int origin) override;
    int Tell() override { return mPosition; }
    int GetSize() override { return mSize; }
    int Read(void* buffer, int count) override;
    // A range that lies inside one written block.
    const uint8_t* LendBytes(int offset, int count) override;
    // Returns count, or fewer when memory or the 2 GB position range runs out.
    int Write(const void* buffer, int count) override;

    // Writes the whole content to dest at dest's position; returns the size.
    int CopyTo(FileInterface& dest) override;

private:
    bool GrowBlockArray(int blockCount);

    uint8_t** mpBlocks = nullptr;
    int mBlockCount = 0;
    int mBlockCapacity = 0;
    int mPosition = 0;
    int mSize = 0;
};
