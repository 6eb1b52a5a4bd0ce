#pragma once
// The readers through which one zip file's entries are read: eight at most, each serving one open
// entry at a time. A reader is opened when a slot is first needed and closed with the pool, which
// lives as long as its zip directory or the last entry still open after the directory has gone.
// Slots are taken and freed under the pool's lock; a reader itself is used only by its holder.

#include "foundation/String.h"

#include <mutex>

class FileSys_Directory;

class ZipReaderPool {
public:
    static constexpr int kSize = 8;
    enum { kAllBusy = -1, kNoReader = -2 };

    ZipReaderPool() = default;
    ~ZipReaderPool();
    ZipReaderPool(const ZipReaderPool&) = delete;
    ZipReaderPool& operator=(const ZipReaderPool&) = delete;

    // Keeps a reader that is open already (the listing's) for the first free slot; closes it when
    // every slot has one.
    void Adopt(void* reader);
    // Takes a free slot, opening its reader on the zip name from folder when it has none: the
    // slot with reader set, or kAllBusy, or kNoReader when the reader does not open.
    int Take(FileSys_Directory* folder, const String& zipName, void*& reader);
    // Closes the slot's current entry and frees the slot; what the close reported (UNZ_CRCERROR
    // for an entry read whole whose bytes do not match their checksum).
    int Release(int slot);

private:
    std::mutex mLock;
    void* mpReaders[kSize] = {};
    bool mbInUse[kSize] = {};
};
