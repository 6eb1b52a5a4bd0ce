#pragma once
// A file inside an archive: it holds no bytes, only where its data lies in the archive's data
// area, and reads through the archive's data reader under the archive's lock. Positions stay
// within 0..size. A file whose archive has gone reads nothing, on any thread: it keeps the
// archive's lock alive and reads the archive pointer only under it.

#include "meta/FileInterface.h"

#include <memory>
#include <mutex>

class KZArchive;
class SymbolHuffmanTable;

class KZArchive_File : public FileInterface {
public:
    KZArchive_File() = default;
    ~KZArchive_File() override;

    // Stores the name and flags and marks the file readable and in an archive; true.
    bool Open(const String& name, int mode, uint32_t flags) override;
    // Detaches from the archive; true. Deleting is the closer's business.
    bool Close() override;
    // 0 from the start, 1 from the position, 2 back from the end; clamped to 0..size.
    int Seek(int offset, int origin) override;
    int Tell() override { return mPosition; }
    int GetSize() override;
    int Read(void* buffer, int count) override;
    int Write(const void* /*buffer*/, int /*count*/) override { return 0; }

    bool IsFirstOptionClear() override;
    bool IsSecondOptionClear() override;
    // The archive's code table, or null.
    const SymbolHuffmanTable* GetArchiveTable() override;

    // A second file on the same data, starting at this one's position.
    KZArchive_File* Clone() override;
    // Keeps no directory: the file is closed by deleting it, never through its archive.
    void SetDirectory(FileSys_Directory* directory) override;

    // offset: the data start plus the entry's offset.
    void SetArchive(KZArchive* archive, int offset, int size);

private:
    friend class KZArchive;
    void Detach();

    int mOffset = 0;
    int mSize = 0;
    int mPosition = 0;
    KZArchive* mpArchive = nullptr;
    std::shared_ptr<std::recursive_mutex> mpArchiveLock;
    KZArchive_File* mpPrevOpen = nullptr;  // the archive's list of files it handed out
    KZArchive_File* mpNextOpen = nullptr;
};
