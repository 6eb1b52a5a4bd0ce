/*
 * Holds the parts of compressed key loading that don't depend on the value type, and instantiates
 * the track template for its value types. The key count is checked against the bytes left in the
 * stream, and keys stored as plain images are read in batches and split into parallel value and
 * time arrays. Failures come back as false.
 */
#include "animation/CompressedKeysImpl.h"

#include "foundation/ConsoleLine.h"

namespace CompressedKeysDetail {

bool CheckKeyCount(MetaStream& stream, uint32_t count, uint32_t minValueBytes)
{
    // The smallest size the keys can take: a value and a 4-byte time each, plus 2-bit modes
    // rounded up to whole bytes. Ten keys with 4-byte values need 10 * 8 + 3 = 83 bytes.
    const uint64_t least = uint64_t(count) * (4 + minValueBytes) + (count + 3) / 4;
    if (least <= uint64_t(stream.GetRemainingBytes()))
        return true;
    ConsoleLine(0, nullptr) << "CompressedKeys: " << count << " keys in \"" << stream.GetFileName()
                            << "\" need more data than is left";
    stream.MarkUnusable("compressed keys claim more keys than the data holds");
    return false;
}

void ReportNoRoom(MetaStream& stream, uint32_t count)
{
    ConsoleLine(0, nullptr) << "CompressedKeys: the scratch block of \"" << stream.GetFileName()
                            << "\" has no room for " << count << " keys";
}

namespace {

// Splits records of a value image and a time; a fixed size lets the copies inline.
template <uint32_t kSize>
void SplitRecords(const uint8_t* in, uint8_t* values, float* times, uint32_t count, uint32_t valueSize)
{
    // A nonzero kSize is known at compile time; 0 falls back to the size passed in.
    const uint32_t size = kSize != 0 ? kSize : valueSize;
    for (uint32_t i = 0; i < count; ++i, in += size + 4) {
        std::memcpy(values + size_t(i) * size, in, size);
        times[i] = LoadFloatLE(in + size);
    }
}

} // namespace

bool ReadImageKeys(MetaStream& stream, void* values, uint32_t valueSize, float* times, uint32_t count)
{
    // A stored key is the value's image followed by its time: read many at once, then split.
    uint8_t chunk[8192];
    const uint32_t record = valueSize + 4;
    // With 12-byte values a record is 16 bytes and a chunk holds 512, so 1000 keys take reads of
    // 512 and 488. At least one record must fit, or the loop would not advance.
    const uint32_t perChunk = sizeof(chunk) / record;
    auto* out = static_cast<uint8_t*>(values);
    for (uint32_t done = 0; done < count;) {
        const uint32_t take = count - done < perChunk ? count - done : perChunk;
        const int bytes = int(take * record);
        // Batches already split stay in the output arrays, so after false the caller must not
        // treat them as a complete track.
        if (stream.ReadData(chunk, bytes) != bytes)
            return false;
        uint8_t* valuesOut = out + size_t(done) * valueSize;
        switch (valueSize) {
        case 4: SplitRecords<4>(chunk, valuesOut, times + done, take, valueSize); break;
        case 12: SplitRecords<12>(chunk, valuesOut, times + done, take, valueSize); break;
        case 16: SplitRecords<16>(chunk, valuesOut, times + done, take, valueSize); break;
        default: SplitRecords<0>(chunk, valuesOut, times + done, take, valueSize); break;
        }
        done += take;
    }
    return true;
}

bool WriteF32(MetaStream& stream, float value)
{
    uint8_t bytes[4];
    StoreFloatLE(bytes, value);
    return stream.WriteData(bytes, 4) == 4;
}

bool ReadF32(MetaStream& stream, float& value)
{
    uint8_t bytes[4];
    if (stream.ReadData(bytes, 4) != 4)
        return false;
    value = LoadFloatLE(bytes);
    return true;
}

} // namespace CompressedKeysDetail

// These match the extern declarations in the header; a new value type needs a line in both places.
template class CompressedKeys<bool>;
template class CompressedKeys<int32_t>;
template class CompressedKeys<float>;
template class CompressedKeys<Vector3>;
template class CompressedKeys<Quaternion>;
template class CompressedKeys<Color>;
template class CompressedKeys<String>;
template class CompressedKeys<AnimOrChore>;
template class CompressedKeys<ScriptEnum>;
template class CompressedKeys<PhonemeKey>;
