#pragma once
// The raw 4-byte counts before the palettes, groups and resources of a stored palette class.
// A stored count is trusted only as far as the bytes that remain can hold that many records.

#include "foundation/StreamNumbers.h"
#include "meta/MetaStream.h"

#include <cstdint>

namespace ActingStreamCounts {

// No stored palette, group or resource is smaller: each begins with a property set (four
// 4-byte words at least) or with an ID, a name and four animation-or-chore references.
inline constexpr int kMinRecordBytes = 16;

inline bool Write(MetaStream& stream, int32_t count)
{
    return WriteU32LE(stream, uint32_t(count));
}

// False for a count that is cut short, negative or larger than the rest of the stream can hold;
// the stream is then marked unusable (the caller reports it).
inline bool Read(MetaStream& stream, int32_t& count)
{
    count = 0;
    int32_t stored = 0;
    if (!ReadI32LE(stream, stored) || stream.IsFailed())
        return false;
    if (stored < 0 || stored > stream.GetRemainingBytes() / kMinRecordBytes) {
        stream.SetErrorFlags(MetaStream::kErrorUnusable);
        return false;
    }
    count = stored;
    return true;
}

} // namespace ActingStreamCounts
