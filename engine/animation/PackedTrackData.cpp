/*
 * Moves one length-prefixed block between a MetaStream and a BitBuffer. Reading takes the prefix
 * through ReadSize, allocates that many bytes from the scratch block and points the buffer at them
 * once they have all arrived; writing sends the shortest prefix that fits, then the bytes.
 */
#include "animation/PackedTrackData.h"

#include "animation/LinearAllocator.h"
#include "foundation/BitBuffer.h"
#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaStream.h"

namespace {

constexpr uint8_t kLongSize = 255;  // a stored size byte that a 16-bit size follows

// size is already set when the long form's two bytes fail to arrive, so it counts only on true.
bool ReadSize(MetaStream& stream, uint32_t& size)
{
    uint8_t bytes[2];
    if (stream.ReadData(bytes, 1) != 1)
        return false;
    size = bytes[0];
    if (size != kLongSize)
        return true;
    if (stream.ReadData(bytes, 2) != 2)
        return false;
    size = LoadU16LE(bytes);
    return true;
}

} // namespace

bool ReadPackedTrackData(LinearAllocator& allocator, BitBuffer& bits, const char* owner, const char* what)
{
    bits.Release();
    if (allocator.mpStream == nullptr)
        return false;
    MetaStream& stream = *allocator.mpStream;
    uint32_t size = 0;
    if (!ReadSize(stream, size))
        return false;
    if (size == 0)
        return true;
    void* data = allocator.Alloc(size);
    if (data == nullptr) {
        ConsoleLine(0, nullptr) << owner << ": the scratch block of \"" << stream.GetFileName() << "\" has no room for "
                                << size << " bytes of " << what;
        return false;
    }
    if (stream.ReadData(data, int(size)) != int(size))
        return false;
    bits.SetBuffer(data, size);
    return true;
}

bool WritePackedTrackData(MetaStream& stream, const BitBuffer& bits)
{
    const uint32_t size = bits.GetData() != nullptr ? bits.GetSize() : 0;
    // Refused before anything is written, since the long form holds no more than 65535.
    if (size > 0xFFFF)
        return false;
    uint8_t bytes[3];
    int count = 1;
    // 255 itself needs the long form because that byte is the marker: 254 is stored as FE, 255 as
    // FF FF 00, 300 as FF 2C 01.
    if (size < kLongSize) {
        bytes[0] = uint8_t(size);
    } else {
        bytes[0] = kLongSize;
        StoreU16LE(bytes + 1, uint16_t(size));
        count = 3;
    }
    return stream.WriteData(bytes, count) == count &&
           (size == 0 || stream.WriteData(bits.GetData(), int(size)) == int(size));
}
