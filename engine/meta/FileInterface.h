#pragma once
// An open file: every byte the engine reads or writes goes through one. Directories create files
// in OpenFile and destroy them in CloseAndDeleteFile; streams, the sound layer and the archive and
// zip readers work on them through the operations below. Offsets, sizes and positions are signed
// 32-bit; seek origins are 0 from the start, 1 from the current position, 2 from the end.

#include "foundation/String.h"

#include <cstdint>
#include <mutex>

class FileSys_Directory;
class SymbolHuffmanTable;

class FileInterface {
public:
    enum : uint32_t {
        kFlagGameDataKind = 0x2,
        kFlagUserKind = 0x4,
        kFlagReadable = 0x10,
        kFlagWritable = 0x20,
        kFlagThirdKind = 0x40,
        kFlagInArchive = 0x100,
        kFlagInZip = 0x200,
    };
    // 1 create or truncate, 2 read an existing file, 4 append (created when missing, positioned
    // at its end); any other mode opens nothing.
    // kModeWriteNew makes a file that must not exist yet: the engine's own temporaries, the only
    // names of their form any writer may make.
    enum { kModeWrite = 1, kModeRead = 2, kModeAppend = 4, kModeWriteNew = 8 };
    enum { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

    FileInterface() = default;
    FileInterface(const FileInterface&) = delete;
    FileInterface& operator=(const FileInterface&) = delete;
    // Does not close: whoever deletes a file closes it first.
    virtual ~FileInterface();

    virtual bool Open(const String& name, int mode, uint32_t flags) = 0;
    virtual bool Close() = 0;
    virtual FileInterface* Clone() { return nullptr; }
    virtual int Seek(int offset, int origin) = 0;
    virtual int Tell() = 0;
    virtual int GetSize() = 0;
    // The same in 64 bits, for a reader of files past 2 GB (the zip reader); a file that keeps
    // 32-bit places answers with those. Seek64 returns the new position, or -1.
    virtual int64_t Seek64(int64_t offset, int origin)
    {
        return offset >= INT32_MIN && offset <= INT32_MAX ? Seek(int(offset), origin) : -1;
    }
    virtual int64_t Tell64() { return Tell(); }
    virtual int64_t GetSize64() { return GetSize(); }
    // RequestData stays with the rest of this interface, though nothing in the engine calls it.
    virtual bool RequestData(int /*offset*/, int /*size*/, int /*arg*/) { return false; }
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;
    // The count bytes at offset where the file itself holds them in memory, in one run, so that a
    // reader can parse them without copying; valid until the file is written or closed, and the
    // position does not move. Null for a file that keeps no such run (a file on disk, in an
    // archive) and for a range outside the file.
    virtual const uint8_t* LendBytes(int /*offset*/, int /*count*/) { return nullptr; }
    // ReservedQuery stays with the rest of this interface, though nothing in the engine calls it.
    virtual bool ReservedQuery() { return false; }

    virtual String GetName() const { return mName; }
    virtual void SetName(const String& name) { mName = name; }
    // Replaces the whole flag word.
    virtual void SetFlags(uint32_t flags) { mFlags = flags; }
    uint32_t GetFlags() const { return mFlags; }
    virtual bool IsGameDataKind() const { return (mFlags & kFlagGameDataKind) != 0; }
    virtual bool IsUserKind() const { return (mFlags & kFlagUserKind) != 0; }
    // IsThirdKind stays with the rest of this interface, though nothing in the engine calls it.
    virtual bool IsThirdKind() const { return (mFlags & kFlagThirdKind) != 0; }
    virtual bool IsInArchive() const { return (mFlags & kFlagInArchive) != 0; }
    virtual bool IsInZip() const { return (mFlags & kFlagInZip) != 0; }
    // IsReadable stays with the rest of this interface, though nothing in the engine calls it.
    virtual bool IsReadable() const { return (mFlags & kFlagReadable) != 0; }
    virtual bool IsWritable() const { return (mFlags & kFlagWritable) != 0; }

    // Whether the stored data still carries debug strings; only archive entries may say no.
    virtual bool IsFirstOptionClear() { return true; }
    // Whether stored objects carry section sizes; only archive entries may say no.
    virtual bool IsSecondOptionClear() { return true; }
    // The code table of the archive that holds the file; null elsewhere.
    virtual const SymbolHuffmanTable* GetArchiveTable() { return nullptr; }

    // Taken by code that shares a file with the sound library's threads; no file operation takes
    // it by itself. The owning thread may take it again.
    virtual void Lock() { mLock.lock(); }
    virtual void Unlock() { mLock.unlock(); }

    // Same size and same bytes. Both positions are restored. A read that delivers nothing before
    // the size is reached ends the comparison as unequal.
    virtual bool IsEqual(FileInterface& other);
    // Writes the whole content to dest at dest's position with one Write; this file's position is
    // restored. Returns what that Write returned (0 when the content could not be held).
    virtual int CopyTo(FileInterface& dest);
    // Whether a failed system call is worth repeating (after a media error the caller recorded).
    virtual bool RetryAfterError() { return false; }

    // Damage a read runs into (a zip entry whose bytes fail their checksum or do not inflate) ends
    // the reads, and the file says once on the console where it lies and why. A reader whose own
    // refusal carries the reason (the script loader's error) turns the line off before reading
    // and takes the text from GetDamage; empty while no damage was found.
    virtual String GetDamage() const { return String(); }
    void SetSaysDamage(bool says) { mbSaysDamage = says; }
    // The reader uses the bytes as they come and never needs them whole (movies): a zip entry then
    // is not held in memory, but checked by inflating it once before its first byte is handed out,
    // and it may seek (inflating forward, or from its start again).
    virtual void SetStreamed() {}

    // The directory that opened the file; null for a file made directly by its owner.
    FileSys_Directory* GetDirectory() const { return mpDirectory; }
    virtual void SetDirectory(FileSys_Directory* directory) { mpDirectory = directory; }

    // Failed system calls are repeated at most this often, however often the retry test says yes.
    static constexpr int kMaxRetries = 3;

protected:
    uint32_t mFlags = 0;
    String mName;
    std::recursive_mutex mLock;
    FileSys_Directory* mpDirectory = nullptr;
    bool mbSaysDamage = true;
};

// Writes the calling thread's last system failure to the console: "WINDOWS ERROR: (code)text".
void LogLastWindowsError();
