#pragma once
// The key times of a bit-packed track, decoded incrementally while the track plays. The data is a
// 13-bit header (field widths and the range scale) and then blocks, each a block header and its
// samples: steps between consecutive key times, or changes of the step (relative blocks),
// quantised over the block's range. Keys start 1/30 s apart, so a relative block of width 0
// gives 30 keys a second.
//
// Moving forwards decodes only the keys passed; a time before the current interval restarts from
// key 0. The data lives in the animation's scratch block. Data that ends before the keys it
// should hold sets the bit buffer's error flag (HasError) and decodes as zeros.

#include "foundation/BitBuffer.h"

#include <cstdint>

struct LinearAllocator;

class CompressedTimeKeys {
public:
    // Reads the stored size (a byte, or 255 and a 16-bit size) and that many bytes of data into
    // a piece of the scratch block, then decodes key 0 (nothing for data of 0 bytes). Writing
    // stores the same form. False with a console line when the stream is short, the block has
    // no room, or the data cannot hold key 0.
    bool Serialize(LinearAllocator& allocator);
    // Whether the data holds the block headers and samples of keyCount keys: one walk over the
    // block headers, reading no sample. Bit-packed tracks refuse at load a key count that their
    // times cannot give.
    bool HoldsKeys(int keyCount) const;
    // Back to the state before key 0.
    void Reset();
    // The index of the key at or before time among keyCount keys, with the interval from that
    // key's time to the next key's (both the first key's time before it, both the last key's
    // time after it).
    int FindInterval(float time, int keyCount, float& start, float& end);
    bool HasError() const { return mBits.HasError(); }

    BitBuffer mBits;
    float mPrevTime = 0.0f;  // the key that starts the current interval
    float mNextTime = 0.0f;  // the key that ends it
    float mStep = 0.0f;      // the last decoded step between keys
    int32_t mIndex = -1;     // the key whose time is mNextTime
    float mRange = 0.0f;     // of the current block
    uint8_t mWidth = 0;      // bits per sample in the current block
    // Samples left in the current block, counting the one just decoded; a stored count of 0
    // wraps to 255 keys without a header.
    uint8_t mBlockLeft = 0;
    bool mbRelative = false;

private:
    void DecodeFirstKey();
    void DecodeBlockHeader();
    void DecodeSample();
    // The time after time by the next sample, which updates step.
    float NextTime(float time, float& step);

    double mInvMask = 0.0;  // 1 / (2^mWidth - 1) of the current block
};
