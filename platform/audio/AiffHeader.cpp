// The IFF "FORM" header of AIFF and AIFC: PCM of 1 to 32 bits (big-endian, or little-endian
// "sowt"), 32-bit float "fl32", and mu-law and A-law, mono or stereo. Other codings are refused
// with what they are in the failure detail.
#include "audio/PcmDecoder.h"
#include "audio/SoundFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace audio {

namespace {

// Files store numbers high byte first, so the bytes are combined by hand, whatever the host's
// order: 00 00 AC 44 reads as 44100.
uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
uint32_t U32(const uint8_t* p) { return U16(p) << 16 | U16(p + 2); }

// The 80-bit extended float of the sample rate; 0 for a value no sound has.
double Extended(const uint8_t* p)
{
    // A set sign bit means a negative rate; the 0 returned makes ReadAiffHeader refuse the file.
    if (p[0] & 0x80)
        return 0;
    const int exponent = int(U16(p) & 0x7FFF);
    const uint64_t mantissa = uint64_t(U32(p + 2)) << 32 | U32(p + 6);
    // The range also shuts out infinities and NaNs, whose exponent field is 0x7FFF.
    if (mantissa == 0 || exponent < 16383 - 64 || exponent > 16383 + 64)
        return 0;
    // The mantissa has 63 bits below its leading one, hence the further 63. For 40 0E AC 44 and
    // six zero bytes, the exponent is 16398 - 16383 = 15, and 0xAC44 << 48 scaled by 2^(15 - 63)
    // gives 44100.
    return std::ldexp(double(mantissa), exponent - 16383 - 63);
}

// Compares exactly four bytes, since the coding has no terminator. The two names are simply
// alternatives: some callers pass two different codings, and a mixed spelling such as "Sowt"
// matches neither.
bool Is(const uint8_t* coding, const char* lower, const char* upper)
{
    return std::memcmp(coding, lower, 4) == 0 || std::memcmp(coding, upper, 4) == 0;
}

// PCM keeps its samples in whole bytes, left-justified: 12 bits in two bytes play as 16, 20 in
// three as 24.
bool PcmSample(uint32_t bits, bool littleEndian, PcmDecoder::Sample& sample)
{
    // Rounds up to whole bytes: 12 bits give 2 and 20 give 3. Both 0 bits and 33 or more match no
    // case, and sample is then left as it was.
    switch ((bits + 7) / 8) {
    case 1: sample = PcmDecoder::Sample::kS8; return bits >= 1;
    case 2: sample = littleEndian ? PcmDecoder::Sample::kS16LE : PcmDecoder::Sample::kS16BE; return true;
    case 3: sample = littleEndian ? PcmDecoder::Sample::kS24LE : PcmDecoder::Sample::kS24BE; return true;
    case 4: sample = littleEndian ? PcmDecoder::Sample::kS32LE : PcmDecoder::Sample::kS32BE; return true;
    }
    return false;
}

const char* CodingName(const uint8_t* coding)
{
    if (Is(coding, "ima4", "IMA4"))
        return "IMA ADPCM";
    if (Is(coding, "fl64", "FL64"))
        return "64-bit float";
    if (Is(coding, "gsm ", "GSM "))
        return "GSM 6.10";
    if (Is(coding, "MAC3", "MAC6"))
        return "MACE";
    if (Is(coding, "Qclp", "qclp"))
        return "QCELP";
    if (Is(coding, "alac", "ALAC"))
        return "Apple Lossless";
    return "unknown";
}

Result Refuse(bool compressed, const uint8_t* coding, uint32_t bits)
{
    char detail[128];
    if (!compressed) {
        std::snprintf(detail, sizeof(detail), "an AIFF file with %u bits per sample; this engine plays 1 to 32",
                      unsigned(bits));
    } else {
        char name[5] = {};
        // The coding comes from the file and may hold any bytes, so those outside printable ASCII
        // show as '?'. The fifth byte of name stays zero and ends the string.
        for (int i = 0; i < 4; ++i)
            name[i] = coding[i] >= 0x20 && coding[i] < 0x7F ? char(coding[i]) : '?';
        std::snprintf(detail, sizeof(detail), "an AIFF-C file of coding '%s' (%s) with %u bits per sample", name,
                      CodingName(coding), unsigned(bits));
    }
    SetFailureDetail(detail);
    return Result::kErrFormat;
}

} // namespace

// Walks the chunks once, noting the format from COMM and the place of the samples from SSND, in
// whichever order they come, then picks the sample type and checks the layout. The decoder's
// layout is set only as the last step, so no failure leaves it half filled, though the file
// position has moved.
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
    // The form's size counts the four type bytes already read; a smaller one would wrap in the
    // subtraction below.
    if (formSize < 4)
        return Result::kErrFileBad;
    // A file cut short plays the sound it holds, as a cut WAV does: the form ends with the file.
    const uint32_t formEnd = file.Tell() + uint32_t(std::min<uint64_t>(formSize - 4, file.Remaining()));

    bool haveCommon = false, haveData = false;
    uint32_t channels = 0, frames = 0, bits = 0, dataStart = 0, dataBytes = 0;
    double rate = 0;
    uint8_t coding[4] = {'N', 'O', 'N', 'E'};
    // The subtraction is unsigned, so the position must never pass formEnd. The clamp on size and
    // the test before the pad byte see to that. A tail under 8 bytes cannot hold a chunk header
    // and is ignored.
    while (formEnd - file.Tell() >= 8) {
        uint8_t chunk[8];
        if (!file.ReadExact(chunk, sizeof(chunk)))
            return Result::kErrFileBad;
        uint32_t size = U32(chunk + 4);
        // Only sound data may run past the form's end, and it is shortened to what is there; any
        // other cut chunk fails the file.
        if (size > formEnd - file.Tell()) {
            if (std::memcmp(chunk, "SSND", 4) != 0)
                return Result::kErrFileBad;
            size = formEnd - file.Tell();
        }
        const uint32_t next = file.Tell() + size;
        if (std::memcmp(chunk, "COMM", 4) == 0) {
            uint8_t common[22];
            // AIFC adds a four-byte coding after the 18 bytes that both kinds share. Whatever
            // follows it is passed over by the seek to next.
            const uint32_t need = compressed ? 22 : 18;
            if (size < need || !file.ReadExact(common, need))
                return Result::kErrFileBad;
            channels = U16(common);
            frames = U32(common + 2);
            bits = U16(common + 6);
            rate = Extended(common + 8);
            if (compressed)
                std::memcpy(coding, common + 18, 4);
            haveCommon = true;
        } else if (std::memcmp(chunk, "SSND", 4) == 0) {
            uint8_t header[8];
            if (size < 8 || !file.ReadExact(header, sizeof(header)))
                return Result::kErrFileBad;
            const uint32_t offset = U32(header);
            // The offset is a gap between this 8-byte header and the first frame. With size 4108
            // and offset 100, the samples take 4000 bytes; an offset above 4100 would make
            // dataBytes wrap.
            if (offset > size - 8)
                return Result::kErrFileBad;
            dataStart = file.Tell() + offset;
            dataBytes = size - 8 - offset;
            haveData = true;
        }
        // Seeks from the chunk's start and size, so it does not matter how much of the chunk was
        // read, and unknown chunks are skipped.
        if (!file.Seek(next))
            return Result::kErrFileBad;
        // Chunks are padded to an even length that size leaves out: one of 5 bytes takes up 6. A
        // last chunk may lack its pad.
        if ((size & 1) && file.Tell() < formEnd)
            file.Skip(1);
    }
    if (!haveCommon || !haveData)
        return Result::kErrFileBad;

    // The companded codings are a byte a sample whatever the bits field says (writers put 8 or
    // 16 there).
    PcmDecoder::Sample sample = PcmDecoder::Sample::kS16BE;
    bool known = true;
    // Big-endian integer PCM, including plain AIFF, which keeps the initial "NONE". The width
    // comes from the bits field even for "in24" and "in32".
    if (Is(coding, "NONE", "twos") || Is(coding, "in24", "in32"))
        known = PcmSample(bits, false, sample);
    else if (Is(coding, "sowt", "SOWT"))
        known = PcmSample(bits, true, sample);
    else if (Is(coding, "raw ", "RAW ") && bits == 8)
        sample = PcmDecoder::Sample::kU8;
    else if (Is(coding, "fl32", "FL32") && bits == 32)
        sample = PcmDecoder::Sample::kF32BE;
    else if (Is(coding, "ulaw", "ULAW"))
        sample = PcmDecoder::Sample::kMuLaw;
    else if (Is(coding, "alaw", "ALAW"))
        sample = PcmDecoder::Sample::kALaw;
    else
        known = false;
    // Judged before rate and channels, so an unsupported coding is reported by name even when
    // those are bad too.
    if (!known)
        return Refuse(compressed, coding, bits);
    if (rate == 0 || channels == 0)
        return Result::kErrFileBad;
    if (!IsPlayableLayout(channels, rate))
        return RefuseLayout(compressed ? "an AIFF-C file" : "an AIFF file", channels, rate);
    // Frames the sound data was cut before are not there to play.
    const uint64_t frameBytes = uint64_t(channels) * uint32_t(BytesPerSample(sample));
    // Only whole frames count: 16-bit stereo takes 4 bytes a frame, so 4002 bytes hold 1000 frames
    // even if COMM claims 1200.
    const uint32_t held = frameBytes == 0 ? 0 : uint32_t(std::min<uint64_t>(frames, dataBytes / frameBytes));
    // A file that claims no frames passes as an empty sound; one that claims some but holds no
    // whole frame is refused.
    if (held == 0 && frames != 0)
        return Result::kErrFileBad;
    frames = held;
    decoder.SetLayout(SoundType::kAiff, sample, int32_t(channels), int32_t(std::lround(rate)), dataStart, frames);
    return Result::kOk;
}

} // namespace audio
