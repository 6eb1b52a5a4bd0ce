#pragma once
// A temporary block for one scope: taken from the thread's scratch buffer when it has room,
// else from the engine heap. Given back when the object goes.

#include <cstdint>

class ScratchBuffer {
public:
    explicit ScratchBuffer(uint32_t size);
    ~ScratchBuffer();
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    // Null only when neither the scratch buffer nor the heap could serve the size.
    void* Get() const { return mpBlock; }
    uint32_t GetSize() const { return mSize; }
    bool IsFromHeap() const { return mMark < 0; }

private:
    void* mpBlock = nullptr;
    uint32_t mSize = 0;
    int64_t mMark = -1;  // scratch position to return to; -1 for a heap block
};
