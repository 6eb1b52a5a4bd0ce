#pragma once
// One zip entry read as a stream that can be placed anywhere: its stored or deflated bytes are
// read raw from the zip file under its reader and inflated here, with a copy of the inflater's
// state kept every so often on the way (at most kMaxCheckpoints, each some 40 KB). A seek back, or
// far ahead into ground already covered, starts again from the nearest copy at or before its place
// instead of from the entry's start, so that a reader that jumps about (a movie's demuxer looking
// at its file's end and coming back) costs a stretch of the entry per jump, not the whole of it.
//
// The reader must stay on the entry while the stream lives; the stream is used by one thread at
// a time. The checksum of the bytes from the start to the position is kept with them.

#include "foundation/String.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZipEntryStream {
public:
    static constexpr int kMaxCheckpoints = 64;
    // Copies are kept no closer than this.
    static constexpr int kMinInterval = 1 << 20;

    // reader stands on the entry (opened or not) and came from ZipOpenReader; size is what the
    // entry inflates to.
    ZipEntryStream(void* reader, int size);
    ~ZipEntryStream();
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;

    // The entry's local header is at this offset of the zip, packed by that method: Start reads
    // the header itself rather than have the reader open the entry.
    void SetLocalHeader(int64_t offset, int method, int64_t packedSize)
    {
        mLocalHeader = offset;
        mMethod = method;
        mRawSize = packedSize;
    }
    // Opens the entry's raw bytes at its start; false with *why.
    bool Start(String* why);
    // Up to count bytes from the position (no more than are left) into buffer: the count, or -1
    // with *why when the entry is damaged there.
    int Read(uint8_t* buffer, int count, String* why);
    // To position (0 to the size); false with *why when the entry is damaged on the way.
    bool Seek(int position, String* why);

    int Position() const { return mPosition; }
    // Of the bytes before the position.
    uint32_t Crc() const { return mCrc; }
    // What the stream has cost since Start: raw bytes read from the zip, and bytes inflated (or,
    // stored, copied) from them.
    int64_t RawBytesRead() const { return mRawTotal; }
    int64_t BytesMade() const { return mMadeTotal; }
    size_t CheckpointCount() const { return mCheckpoints.size(); }

private:
    struct Inflater;
    struct Checkpoint {
        int position = 0;
        int64_t raw = 0;  // raw bytes before the inflater's input
        uint32_t crc = 0;
        std::shared_ptr<Inflater> state;  // null at the start of the entry, and for stored ones
    };

    // Takes more raw bytes into the buffer; false with *why at their end or on damage.
    bool Refill(String* why);
    // From the raw bytes' start, once they are found.
    bool Begin(String* why);
    bool Restore(const Checkpoint& checkpoint, String* why);
    void Keep();
    String DamageAt(const char* what) const;

    void* mpReader;
    int mSize;
    int mMethod = -1;
    int64_t mDataStart = 0;  // where its raw bytes begin in the zip file
    int64_t mLocalHeader = -1;
    int64_t mRawSize = 0;
    bool mbStarted = false;
    std::unique_ptr<Inflater> mpInflater;
    std::unique_ptr<uint8_t[]> mpRaw;
    uint32_t mRawOffset = 0;  // the next unused byte of the buffer
    uint32_t mRawAvail = 0;
    int64_t mRawConsumed = 0;  // raw bytes before the inflater's input (and the buffer's)
    int64_t mRawTotal = 0;
    int64_t mMadeTotal = 0;
    int mPosition = 0;
    uint32_t mCrc = 0;
    int mInterval;
    std::vector<Checkpoint> mCheckpoints;
};
