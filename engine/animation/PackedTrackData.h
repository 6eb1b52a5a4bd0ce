#pragma once
// The data blocks of bit-packed tracks (their values and their key times) as an animation file
// stores them: a size byte, or 255 and a 16-bit little-endian size, then that many bytes. The
// bytes are read into a piece of the animation's scratch block, which the track only refers to.

#include <cstdint>

class BitBuffer;
class MetaStream;
struct LinearAllocator;

// Points bits at a new piece of the scratch block holding the stored bytes (no block for a size
// of 0). False when the stream is short (the stream reports it) or when the scratch block has no
// room (one console line naming owner and what).
bool ReadPackedTrackData(LinearAllocator& allocator, BitBuffer& bits, const char* owner, const char* what);
// Stores the block of bits in the same form.
bool WritePackedTrackData(MetaStream& stream, const BitBuffer& bits);
