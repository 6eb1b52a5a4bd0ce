#pragma once
// Inside the archive's own code only: what a failed write puts back, so that the archive in
// memory still matches its file.

#include "meta/KZArchive.h"

struct KZArchive::Snapshot {
    std::vector<Entry> mEntries;
    Set<String> mFolders;
    std::vector<int32_t> mChunkSizes;
    std::vector<int64_t> mChunkOffsets;
    int32_t mDataStart;
    int32_t mDataSize;
    bool mbOpen;

    explicit Snapshot(const KZArchive& a)
        : mEntries(a.mEntries), mFolders(a.mFolders), mChunkSizes(a.mChunkSizes), mChunkOffsets(a.mChunkOffsets),
          mDataStart(a.mDataStart), mDataSize(a.mDataSize), mbOpen(a.mbOpen)
    {
    }
    void Restore(KZArchive& a) const
    {
        a.mEntries = mEntries;
        a.mFolders = mFolders;
        a.mChunkSizes = mChunkSizes;
        a.mChunkOffsets = mChunkOffsets;
        a.mDataStart = mDataStart;
        a.mDataSize = mDataSize;
        // A failed replacement reopens the old file, which still matches the old entries.
        a.mbOpen = mbOpen && a.mpArchiveFile != nullptr;
    }
};
