#pragma once
// An open file: every byte the engine reads or writes goes through one. Kinds: a disk file
// (FileWin32) and a growable memory file (FileMemory). Offsets, sizes and positions are signed
// 32-bit; seek origins are 0 from the start, 1 from the current position, 2 from the end.

#include "foundation/String.h"

#include <cstdint>

class FileSys_Directory;

class FileInterface {
public:
    enum : uint32_t {
        kFlagReadable = 0x10,
        kFlagWritable = 0x20,
        kFlagInArchive = 0x100,
        kFlagInZip = 0x200,
    };
    enum { kModeWrite = 1, kModeRead = 2, kModeAppend = 4 };
    enum { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

    FileInterface() = default;
    FileInterface(const FileInterface&) = delete;
    FileInterface& operator=(const FileInterface&) = delete;
    // Does not close: whoever deletes a file closes it first.
    virtual ~FileInterface();

    virtual bool Open(const String& name, int mode, uint32_t flags) = 0;
    virtual bool Close() = 0;
    virtual int Seek(int offset, int origin) = 0;
    virtual int Tell() = 0;
    virtual int GetSize() = 0;
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;

    virtual String GetName() const { return mName; }
    virtual void SetName(const String& name) { mName = name; }
    virtual void SetFlags(uint32_t flags) { mFlags = flags; }
    bool IsReadable() const { return (mFlags & kFlagReadable) != 0; }
    bool IsWritable() const { return (mFlags & kFlagWritable) != 0; }
    bool IsInArchive() const { return (mFlags & kFlagInArchive) != 0; }

    // Whether the stored data still carries debug strings; only archive entries may say no.
    virtual bool IsFirstOptionClear() { return true; }
    // Whether stored objects carry section sizes; only archive entries may say no.
    virtual bool IsSecondOptionClear() { return true; }

    // The directory that opened the file; null for a file made directly by its owner.
    FileSys_Directory* GetDirectory() const { return mpDirectory; }
    void SetDirectory(FileSys_Directory* directory) { mpDirectory = directory; }

protected:
    uint32_t mFlags = 0;
    String mName;
    FileSys_Directory* mpDirectory = nullptr;
};
