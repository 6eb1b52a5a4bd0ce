// The RIFF "WAVE" header (and RF64's, a WAV of more than 4 GB): 8-, 16-, 24- and 32-bit PCM, 32-bit
// float, A-law and mu-law, mono or stereo. Other codings and layouts are refused with what they
// are in the failure detail.
#include "audio/PcmDecoder.h"
#include "audio/SoundFile.h"

#include <cstdio>
#include <cstring>

namespace audio {

namespace {

uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

constexpr uint32_t kTagPcm = 1;
constexpr uint32_t kTagFloat = 3;
constexpr uint32_t kTagALaw = 6;
constexpr uint32_t kTagMuLaw = 7;
constexpr uint32_t kTagExtensible = 0xFFFE;
constexpr uint32_t kSizeUnknown = 0xFFFFFFFF;

const char* CodingName(uint32_t tag)
{
    switch (tag) {
    case kTagPcm: return "PCM";
    case 2: return "Microsoft ADPCM";
    case kTagFloat: return "float";
    case kTagALaw: return "A-law";
    case kTagMuLaw: return "mu-law";
    case 0x11: return "IMA ADPCM";
    case 0x31: return "GSM 6.10";
    case 0x50: return "MPEG";
    case 0x55: return "MP3";
    }
    return "unknown";
}

bool SampleOf(uint32_t tag, uint32_t bits, PcmDecoder::Sample& sample)
{
    if (tag == kTagPcm && bits == 8)
        sample = PcmDecoder::Sample::kU8;
    else if (tag == kTagPcm && bits == 16)
        sample = PcmDecoder::Sample::kS16LE;
    else if (tag == kTagPcm && bits == 24)
        sample = PcmDecoder::Sample::kS24LE;
    else if (tag == kTagPcm && bits == 32)
        sample = PcmDecoder::Sample::kS32LE;
    else if (tag == kTagFloat && bits == 32)
        sample = PcmDecoder::Sample::kF32LE;
    else if (tag == kTagALaw && bits == 8)
        sample = PcmDecoder::Sample::kALaw;
    else if (tag == kTagMuLaw && bits == 8)
        sample = PcmDecoder::Sample::kMuLaw;
    else
        return false;
    return true;
}

Result Refuse(uint32_t tag, uint32_t bits)
{
    char detail[96];
    std::snprintf(detail, sizeof(detail), "a WAV of coding 0x%04X (%s) with %u bits per sample", unsigned(tag),
                  CodingName(tag), unsigned(bits));
    SetFailureDetail(detail);
    return Result::kErrFormat;
}

} // namespace

Result ReadWavHeader(PcmDecoder& decoder)
{
    SoundFile& file = decoder.File();
    uint8_t riff[12];
    if (!file.Seek(0) || !file.ReadExact(riff, sizeof(riff)) ||
        (std::memcmp(riff, "RIFF", 4) != 0 && std::memcmp(riff, "RF64", 4) != 0) || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return Result::kErrFormat;
    const bool rf64 = std::memcmp(riff, "RF64", 4) == 0;
    // 0 or all ones: a recording never finished, its writer stopped before it went back to the
    // header.
    const bool unfinished = U32(riff + 4) == 0 || U32(riff + 4) == kSizeUnknown;

    bool haveFormat = false;
    bool haveSizes = false;
    uint64_t dataSize64 = 0;  // an RF64's data size, from its "ds64" chunk
    uint32_t tag = 0, channels = 0, rate = 0, blockAlign = 0, bits = 0;
    for (;;) {
        uint8_t chunk[8];
        if (!file.ReadExact(chunk, sizeof(chunk)))
            return Result::kErrFileBad;  // no data chunk before the end
        const uint32_t size = U32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return Result::kErrFileBad;
            PcmDecoder::Sample sample;
            if (!SampleOf(tag, bits, sample))
                return Refuse(tag, bits);
            if (channels == 0 || rate == 0)
                return Result::kErrFileBad;
            if (!IsPlayableLayout(channels, rate))
                return RefuseLayout("a WAV", channels, rate);
            if (blockAlign != channels * bits / 8)
                return Result::kErrFileBad;
            // All ones: an RF64's size stands in its "ds64" chunk. A writer into a pipe cannot go
            // back to write the size: it leaves all ones, a zero in "ds64", or a placeholder larger
            // than any file it writes (0x7FFFF000). Each means the data runs to the end of the file,
            // as does a size past the end of a file cut short, and a zero in a file left
            // unfinished.
            uint64_t bytes = size;
            if (size == kSizeUnknown && rf64)
                bytes = haveSizes && dataSize64 != 0 ? dataSize64 : file.Remaining();
            else if (size == 0 && unfinished)
                bytes = file.Remaining();
            if (bytes > file.Remaining())
                bytes = file.Remaining();
            decoder.SetLayout(SoundType::kWav, sample, int32_t(channels), int32_t(rate), file.Tell(), bytes / blockAlign);
            return Result::kOk;
        }
        if (size > file.Remaining())
            return Result::kErrFileBad;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t fmt[40] = {};
            const uint32_t kept = size < sizeof(fmt) ? size : uint32_t(sizeof(fmt));
            if (size < 16 || !file.ReadExact(fmt, kept) || !file.Skip(size - kept))
                return Result::kErrFileBad;
            tag = U16(fmt);
            channels = U16(fmt + 2);
            rate = U32(fmt + 4);
            blockAlign = U16(fmt + 12);
            bits = U16(fmt + 14);
            if (tag == kTagExtensible) {
                if (size < 40)
                    return Result::kErrFileBad;
                tag = U16(fmt + 24);  // the first two bytes of the sub-format name the coding
            }
            haveFormat = true;
        } else if (rf64 && std::memcmp(chunk, "ds64", 4) == 0) {
            // The RIFF size, the data size and the sample count, each in 64 bits, then a table.
            uint8_t sizes[24];
            if (size < sizeof(sizes) || !file.ReadExact(sizes, sizeof(sizes)) || !file.Skip(size - uint32_t(sizeof(sizes))))
                return Result::kErrFileBad;
            dataSize64 = uint64_t(U32(sizes + 8)) | uint64_t(U32(sizes + 12)) << 32;
            haveSizes = true;
        } else if (!file.Skip(size)) {
            return Result::kErrFileBad;
        }
        if (size & 1)  // chunks are padded to an even size; the pad may be missing at the end
            file.Skip(1);
    }
}

} // namespace audio
