// The IFF "FORM" header of AIFF and AIFC: 8- and 16-bit PCM (big-endian, or little-endian "sowt")
// and 32-bit float "fl32", mono or stereo.
#include "audio/PcmDecoder.h"
#include "audio/SoundFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {

namespace {

uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
uint32_t U32(const uint8_t* p) { return U16(p) << 16 | U16(p + 2); }

// The 80-bit extended float of the sample rate; 0 for a value no sound has.
double Extended(const uint8_t* p)
{
    if (p[0] & 0x80)
        return 0;
    const int exponent = int(U16(p) & 0x7FFF);
    const uint64_t mantissa = uint64_t(U32(p + 2)) << 32 | U32(p + 6);
    if (mantissa == 0 || exponent < 16383 - 64 || exponent > 16383 + 64)
        return 0;
    return std::ldexp(double(mantissa), exponent - 16383 - 63);
}

} // namespace

Result ReadAiffHeader(PcmDecoder& decoder)
{
    SoundFile& file = decoder.File();
    uint8_t form[12];
    if (!file.Seek(0) || !file.ReadExact(form, sizeof(form)) || std::memcmp(form, "FORM", 4) != 0)
        return Result::kErrFormat;
    const bool compressed = std::memcmp(form + 8, "AIFC", 4) == 0;
    if (!compressed && std::memcmp(form + 8, "AIFF", 4) != 0)
        return Result::kErrFormat;
    const uint32_t formSize = U32(form + 4);
    if (formSize < 4)
        return Result::kErrFileBad;
    // A file cut short plays the sound it holds, as a cut WAV does: the form ends with the file.
    const uint32_t formEnd = file.Tell() + uint32_t(std::min<uint64_t>(formSize - 4, file.Remaining()));

    bool haveCommon = false, haveData = false;
    uint32_t channels = 0, frames = 0, bits = 0, dataStart = 0, dataBytes = 0;
    double rate = 0;
    PcmDecoder::Sample sample = PcmDecoder::Sample::kS16BE;
    bool floatData = false, littleEndian = false;
    while (formEnd - file.Tell() >= 8) {
        uint8_t chunk[8];
        if (!file.ReadExact(chunk, sizeof(chunk)))
            return Result::kErrFileBad;
        uint32_t size = U32(chunk + 4);
        if (size > formEnd - file.Tell()) {
            if (std::memcmp(chunk, "SSND", 4) != 0)
                return Result::kErrFileBad;
            size = formEnd - file.Tell();
        }
        const uint32_t next = file.Tell() + size;
        if (std::memcmp(chunk, "COMM", 4) == 0) {
            uint8_t common[22];
            const uint32_t need = compressed ? 22 : 18;
            if (size < need || !file.ReadExact(common, need))
                return Result::kErrFileBad;
            channels = U16(common);
            frames = U32(common + 2);
            bits = U16(common + 6);
            rate = Extended(common + 8);
            if (compressed) {
                if (std::memcmp(common + 18, "sowt", 4) == 0)
                    littleEndian = true;
                else if (std::memcmp(common + 18, "fl32", 4) == 0 || std::memcmp(common + 18, "FL32", 4) == 0)
                    floatData = true;
                else if (std::memcmp(common + 18, "NONE", 4) != 0)
                    return Result::kErrFormat;
            }
            haveCommon = true;
        } else if (std::memcmp(chunk, "SSND", 4) == 0) {
            uint8_t header[8];
            if (size < 8 || !file.ReadExact(header, sizeof(header)))
                return Result::kErrFileBad;
            const uint32_t offset = U32(header);
            if (offset > size - 8)
                return Result::kErrFileBad;
            dataStart = file.Tell() + offset;
            dataBytes = size - 8 - offset;
            haveData = true;
        }
        if (!file.Seek(next))
            return Result::kErrFileBad;
        if ((size & 1) && file.Tell() < formEnd)
            file.Skip(1);
    }
    if (!haveCommon || !haveData)
        return Result::kErrFileBad;

    if (floatData && bits == 32)
        sample = PcmDecoder::Sample::kF32BE;
    else if (!floatData && bits == 8)
        sample = PcmDecoder::Sample::kS8;
    else if (!floatData && bits == 16)
        sample = littleEndian ? PcmDecoder::Sample::kS16LE : PcmDecoder::Sample::kS16BE;
    else
        return Result::kErrFormat;
    if (rate == 0 || channels == 0)
        return Result::kErrFileBad;
    if (!IsPlayableLayout(channels, rate))
        return RefuseLayout(compressed ? "an AIFF-C file" : "an AIFF file", channels, rate);
    // Frames the sound data was cut before are not there to play.
    const uint32_t held = uint32_t(std::min<uint64_t>(frames, dataBytes / (channels * (bits / 8))));
    if (held == 0 && frames != 0)
        return Result::kErrFileBad;
    frames = held;
    decoder.SetLayout(SoundType::kAiff, sample, int32_t(channels), int32_t(std::lround(rate)), dataStart, frames);
    return Result::kOk;
}

} // namespace audio
