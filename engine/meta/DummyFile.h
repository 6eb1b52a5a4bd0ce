#pragma once
// A sink that only counts the bytes written to it: measures what a writer would produce.

#include "meta/FileInterface.h"

class DummyFile : public FileInterface {
public:
    bool Open(const String&, int, uint32_t) override { return true; }
    bool Close() override { return true; }
    int Seek(int, int) override { return 0; }
    int Tell() override { return mWritten; }
    int GetSize() override { return 0; }
    int Read(void*, int) override { return 0; }
    int Write(const void*, int count) override
    {
        if (count > 0)
            mWritten += count;
        return count;
    }

    int GetWritten() const { return mWritten; }

private:
    int mWritten = 0;
};
