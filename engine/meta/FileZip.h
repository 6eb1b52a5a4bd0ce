#pragma once
// An entry of a zip file, opened by its zip directory and read front to back through one of the
// zip's readers, which it holds until it is closed. Seek moves only a streamed entry; any other
// answers the position. The entry keeps its zip's readers alive, so it may outlive its directory;
// it closes itself rather than through the directory.
//
// No byte of an entry reaches its reader before the entry's checksum is checked: a read of the
// whole entry is checked in the reader's buffer, and the first of several smaller reads inflates
// the whole entry into a block of its own and hands it out from there. A streamed entry, which is
// never held whole, is inflated once to its end at its first read to check it (ZipEntryStream
// keeping its place every so often on the way), and is then read from where it is; a seek goes
// there from the nearest kept place, never from the start again.

#include "meta/FileInterface.h"
#include "meta/ZipEntryStream.h"

#include <cstdint>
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
    // The new position; a seek that is refused (off the entry, not streamed, damage) answers the
    // position as it was.
    int Seek(int offset, int origin) override;
    int Tell() override { return mPosition; }
    int GetSize() override { return mSize; }
    // Bytes of the entry, 0 at its end; damage ends the reads (0) with one console line.
    int Read(void* buffer, int count) override;
    int Write(const void* /*buffer*/, int /*count*/) override { return 0; }
    bool RetryAfterError() override { return false; }
    bool ReservedQuery() override { return false; }
    void SetDirectory(FileSys_Directory* /*directory*/) override {}  // closed by its pool slot, not a directory
    String GetDamage() const override { return mDamage; }
    void SetStreamed() override { mbStreamed = true; }

    // Takes the reader of a pool slot, already standing on the opened entry of the named zip,
    // with the size and checksum the zip records for the entry.
    void SetReader(std::shared_ptr<ZipReaderPool> pool, int slot, void* reader, int size, uint32_t crc,
                   const String& zipName);

    // The entry's local header lies at this offset of the zip (a zip64 field said so, which the
    // stock reader cannot follow): it is read as a stream from there, packed by that method.
    void SetLocalHeader(int64_t offset, int method, int64_t packedSize);

private:
    // Inflates count bytes (no more than are left) of an entry read whole into buffer, adding them
    // to the checksum; what was inflated, or -1 after the damage was said.
    int Inflate(uint8_t* buffer, int count);
    // The entry whole in mpWhole, checked; false after the damage was said.
    bool HoldWhole();
    // The stream of a streamed entry, made at its first use; false after the damage was said.
    bool StartStream();
    // A streamed entry inflated to its end and checked, then back where it was; false after the
    // damage was said.
    bool CheckStreamed();
    // The stream at position, its checksum checked when that is the end; false with *why.
    bool StreamedAt(int position, String* why);
    void SayDamage(const String& why);
    void FreeWhole();

    int mSize = 0;
    void* mpReader = nullptr;
    int mPosition = 0;
    std::shared_ptr<ZipReaderPool> mpPool;
    int mSlot = -1;
    uint32_t mExpectedCrc = 0;
    uint32_t mCrc = 0;
    int mInflated = 0;
    uint8_t* mpWhole = nullptr;
    std::unique_ptr<ZipEntryStream> mpStream;
    bool mbStreamed = false;
    int64_t mLocalHeader = -1;
    int mMethod = 0;
    int64_t mPackedSize = 0;
    bool mbChecked = false;  // a streamed entry's checksum was found sound
    String mZipName;
    String mDamage;
};
