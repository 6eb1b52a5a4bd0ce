#pragma once
// An open disk file on a host path. Positions are kept here and every transfer names its offset,
// so Tell and Seek cost no system call and a file shared between threads under the caller's lock
// never sees another's position. Reads and writes go on until the count is done, the end of the
// file is reached or the system fails.

#include "os/OsError.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

enum class FileMode : uint8_t {
    CreateTruncate = 1,    // read and write; created, or emptied when it exists
    ReadExisting = 2,      // read only; the file must exist
    OpenAlwaysAtEnd = 4,   // read and write; created when missing; starts at its end
    ReadWriteExisting = 8, // read and write; the file must exist
    CreateNew = 16,        // read and write; made here, the name must be free (a temporary's)
};

enum class SeekOrigin : uint8_t { Begin = 0, Current = 1, End = 2 };

class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Only regular files open: folders, devices and pipes are refused (a pipe could block).
    OsError Open(const std::string& hostPath, FileMode mode);
    // Takes over a descriptor opened elsewhere in this layer.
    void Adopt(int fd, bool writable, int64_t position);
    OsError Close();
    bool IsOpen() const { return mFd >= 0; }
    bool IsWritable() const { return mWritable; }

    // Bytes transferred; fewer than asked at the end of the file or on failure (GetError says).
    size_t Read(void* buffer, size_t count);
    size_t Write(const void* buffer, size_t count);

    // The new position, or -1 when it would fall before the start (the position is then kept).
    // A position past the end is allowed; writing there leaves a gap of zero bytes.
    int64_t Seek(int64_t offset, SeekOrigin origin);
    int64_t Tell() const { return mPosition; }
    int64_t GetSize() const;  // -1 when closed
    // Sets the size, cutting or extending with zero bytes; the position is not moved.
    OsError SetSize(int64_t size);
    // Hands written data to the device (it survives a crash of the machine).
    OsError Flush();

    // The last failure of this file; Ok after a clean call.
    OsError GetError() const { return mError; }
    int GetDescriptor() const { return mFd; }

private:
    int mFd = -1;
    bool mWritable = false;
    int64_t mPosition = 0;
    OsError mError = OsError::Ok;
};

// The whole of a small file (a settings file): opened as File::Open reads (never a pipe or a
// device, never waiting), and refused (BadData) when it holds more than maxBytes, so that nothing
// put at a settings file's name can hold the caller or grow its memory.
OsError ReadWholeFile(const std::string& hostPath, int64_t maxBytes, std::string& out);

}  // namespace os
