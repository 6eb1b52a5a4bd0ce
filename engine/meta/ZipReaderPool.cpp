/*
 * Shares a fixed set of minizip readers on one zip between its open entries. Take marks a slot as
 * used and opens its reader if it has none; Release closes the entry and frees the slot but keeps
 * the reader for the next Take. Slow work on a reader is done outside the lock, with the slot's
 * mark keeping others away.
 */
#include "meta/ZipReaderPool.h"

#include "meta/ZipFileCallbacks.h"

#include <minizip/unzip.h>

// Takes no lock, so no other call on the pool may still be running.
ZipReaderPool::~ZipReaderPool()
{
    for (void*& reader : mpReaders) {
        ZipCloseReader(reader);
        reader = nullptr;
    }
}

void ZipReaderPool::Adopt(void* reader)
{
    if (reader == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (void*& slot : mpReaders) {
            if (slot == nullptr) {
                slot = reader;
                return;
            }
        }
    }
    ZipCloseReader(reader);
}

int ZipReaderPool::Take(FileSys_Directory* folder, const String& zipName, void*& reader)
{
    int slot = kAllBusy;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // A slot with its reader open first, so readers are opened only when the open ones are busy.
        for (int i = 0; i < kSize && slot < 0; ++i) {
            if (!mbInUse[i] && mpReaders[i] != nullptr)
                slot = i;
        }
        for (int i = 0; i < kSize && slot < 0; ++i) {
            if (!mbInUse[i])
                slot = i;
        }
        if (slot < 0)
            return kAllBusy;
        mbInUse[slot] = true;
        reader = mpReaders[slot];
    }
    if (reader != nullptr)
        return slot;
    // Opened outside the lock: it reads the zip's central directory.
    reader = ZipOpenReader(folder, zipName);
    std::lock_guard<std::mutex> lock(mLock);
    if (reader == nullptr) {
        // The slot stays without a reader, so a later Take tries the open again.
        mbInUse[slot] = false;
        return kNoReader;
    }
    mpReaders[slot] = reader;
    return slot;
}

int ZipReaderPool::Release(int slot)
{
    if (slot < 0 || slot >= kSize)
        return UNZ_PARAMERROR;
    void* reader = nullptr;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mbInUse[slot])
            return UNZ_PARAMERROR;
        reader = mpReaders[slot];
    }
    // The slot is still marked used here, so no one can take the reader before its entry is
    // closed.
    const int result = reader != nullptr ? unzCloseCurrentFile(reader) : UNZ_OK;
    std::lock_guard<std::mutex> lock(mLock);
    mbInUse[slot] = false;
    return result;
}
