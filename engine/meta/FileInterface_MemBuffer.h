#pragma once
// A window on memory the caller lends: file offset base is the first byte of the buffer. It
// reports size 0 (so seeking from the end gives the negated offset), but every read and write is
// held to the lent bytes: what falls outside them is not transferred.

#include "meta/FileInterface.h"

class FileInterface_MemBuffer : public FileInterface {
public:
    FileInterface_MemBuffer() = default;

    void SetBuffer(void* buffer, int size, int base);

    bool Open(const String&, int, uint32_t) override { return false; }
    bool Close() override { return false; }
    int Seek(int offset, int origin) override;
    int Tell() override { return mPosition; }
    int GetSize() override { return 0; }
    // Bytes actually transferred: count when the range lies inside the buffer, fewer at its end,
    // 0 before its start.
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;

private:
    // How many of count bytes at the position lie inside the buffer; their offset in it.
    int Available(int count, int* offset) const;

    uint8_t* mpBuffer = nullptr;
    int mBase = 0;
    int mSize = 0;
    int mPosition = 0;
};
