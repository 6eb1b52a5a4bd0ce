#pragma once
// The zip reader's view of its file: reads are served from a window of the file kept in memory,
// so the reader's many small reads (it reads its directory and each local header a byte at a
// time) cost one file read per window. Positions and results are what the file alone would give:
// a seek the file refuses is refused, and a read falls short where the file's would. Reads of a
// window's size or more go straight into the caller's memory.

#include <cstdint>
#include <memory>

class FileInterface;

class ZipReadBuffer {
public:
    static constexpr int kDefaultSize = 64 * 1024;

    // The file stays the caller's; the window is taken at the first read.
    explicit ZipReadBuffer(FileInterface* file, int windowSize = kDefaultSize);
    ZipReadBuffer(const ZipReadBuffer&) = delete;
    ZipReadBuffer& operator=(const ZipReadBuffer&) = delete;

    FileInterface* File() const { return mpFile; }
    // Bytes had, up to count: fewer at the file's end or when the file's read fell short.
    int Read(void* buffer, int count);
    // Written at the current position; the window is dropped.
    int Write(const void* buffer, int count);
    int64_t Tell() const { return mPosition; }
    // 0 when the position was reached, -1 when not; origins as the file's (0 start, 1 current,
    // 2 end). Places are 64-bit: a zip may be larger than 2 GB.
    int Seek(int64_t offset, int origin);

private:
    // Puts the file at the current position; false when it will not go there.
    bool PlaceFile();
    // The file's own seek; the position follows the file unless it refused without moving.
    int SeekFile(int64_t offset, int origin);

    FileInterface* mpFile;
    std::unique_ptr<char[]> mWindow;
    int mWindowSize;
    int64_t mWindowStart = 0;
    int64_t mWindowLength = 0;
    int64_t mPosition = 0;
};
