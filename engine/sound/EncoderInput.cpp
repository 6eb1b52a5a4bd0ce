/*
 * Opens WAV, AIFF and raw sound for the encoder and hands it over as floats, one buffer per
 * channel. A caller matches the first 12 bytes of a file against the table of modules, and the
 * chosen opener walks the chunks from there up to the first sample. It then returns a PcmSource,
 * which goes on reading from the same file position. Input is read forward only, so a pipe works
 * too, and the file stays borrowed: nothing here closes it. A frame total of 0 means that the
 * length is unknown and reading goes on to the end.
 */
#include "sound/EncoderInput.h"

#include "sound/EncoderOptions.h"

#include "foundation/ByteOrder.h"

#include "audio/G711.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

uint32_t LoadU32BE(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t LoadU16BE(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

bool ReadExactly(std::FILE* file, void* bytes, size_t count) { return std::fread(bytes, 1, count, file) == count; }

// Skips by reading, so that standard input works as well as a file.
bool Skip(std::FILE* file, uint64_t count)
{
    uint8_t scratch[4096];
    while (count > 0) {
        // Bounded by the scratch buffer, so a length from a damaged header costs no memory: 10,000
        // bytes go in steps of 4096, 4096 and 1808.
        const size_t step = count < sizeof scratch ? size_t(count) : sizeof scratch;
        if (!ReadExactly(file, scratch, step))
            return false;
        count -= step;
    }
    return true;
}

// The bytes left in a file from where it stands; -1 when it is no regular file.
int64_t BytesLeft(std::FILE* file)
{
    struct stat info;
    const long at = std::ftell(file);
    // A pipe has no position and fails at ftell; the type check turns away whatever else has no
    // meaningful size.
    if (at < 0 || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return int64_t(info.st_size) - at;
}

// Interleaved PCM of 8, 16, 24 or 32-bit integers or 32-bit floats, read as floats in -1..1.
class PcmSource : public EncoderSource {
public:
    // The kind and the byte count together choose the decoding in Sample. kSignedInt serves 1 to 4
    // bytes, kFloat needs exactly 4, and the other three use one byte.
    enum Kind { kUnsigned8, kSignedInt, kFloat, kALaw, kMuLaw };

    PcmSource(std::FILE* file, int channels, int rate, int bytesPerSample, Kind kind, bool bigEndian,
              int64_t totalFrames)
        : mpFile(file), mBytes(bytesPerSample), mKind(kind), mbBigEndian(bigEndian)
    {
        mChannels = channels;
        mRate = rate;
        mTotalFrames = totalFrames;
    }

    long Read(float** buffer, int frames) override
    {
        // Stops at the stated total so that chunks behind the sound data are not played as
        // samples. With 1000 frames in all and 800 done, a request for 1024 becomes 200. A total
        // of 0 sets no limit.
        if (mTotalFrames > 0 && int64_t(frames) > mTotalFrames - mDone)
            frames = int(mTotalFrames - mDone);
        if (frames <= 0)
            return 0;
        const size_t frameBytes = size_t(mBytes) * size_t(mChannels);
        mScratch.resize(frameBytes * size_t(frames));
        // Counted in whole frames, so a frame cut off by the end of the file is dropped and no
        // channel gets a sample more than another.
        const size_t got = std::fread(mScratch.data(), frameBytes, size_t(frames), mpFile);
        if (mKind == kSignedInt && mBytes == 2 && !mbBigEndian) {
            // The common case, without the general sample's byte shuffling.
            const uint8_t* p = mScratch.data();
            for (size_t i = 0; i < got; ++i)
                for (int c = 0; c < mChannels; ++c, p += 2)
                    buffer[c][i] = float(int16_t(uint16_t(p[0] | p[1] << 8))) / 32768.0f;
        } else {
            for (size_t i = 0; i < got; ++i)
                for (int c = 0; c < mChannels; ++c)
                    buffer[c][i] = Sample(mScratch.data() + i * frameBytes + size_t(c) * size_t(mBytes));
        }
        mDone += int64_t(got);
        return long(got);
    }

private:
    float Sample(const uint8_t* p) const
    {
        uint8_t b[4];
        for (int i = 0; i < mBytes; ++i)
            b[i] = mbBigEndian ? p[mBytes - 1 - i] : p[i];  // little-endian from here on
        switch (mKind) {
        // Unsigned samples have their silence at 128: 0 becomes -1, 128 becomes 0 and 255 becomes
        // about 0.992.
        case kUnsigned8: return float(int(b[0]) - 128) / 128.0f;
        case kALaw: return float(audio::FromALaw(b[0])) / 32768.0f;
        case kMuLaw: return float(audio::FromMuLaw(b[0])) / 32768.0f;
        case kFloat: {
            float f;
            // Copied rather than cast, since the bytes carry no alignment for a float.
            std::memcpy(&f, b, 4);
            return f;
        }
        case kSignedInt: break;
        }
        // Sign-extend from the sample's width, then scale by its full range.
        uint32_t u = 0;
        for (int i = 0; i < mBytes; ++i)
            u |= uint32_t(b[i]) << (8 * i);
        const int shift = 32 - 8 * mBytes;
        // The left shift puts the sample's sign bit at bit 31 and the right shift spreads it back
        // down. The 24-bit bytes FF FF FF give 0x00FFFFFF, then 0xFFFFFF00, then -1. At 32 bits
        // the shift is 0.
        const int32_t s = int32_t(u << shift) >> shift;
        return float(double(s) / double(1u << (8 * mBytes - 1)));
    }

    std::FILE* mpFile;
    int mBytes;
    Kind mKind;
    bool mbBigEndian;
    int64_t mDone = 0;
    std::vector<uint8_t> mScratch;
};

// ---- WAV ------------------------------------------------------------------------------------

constexpr uint16_t kTagALaw = 6;
constexpr uint16_t kTagMuLaw = 7;
constexpr uint16_t kTagExtensible = 0xFFFE;

// RF64, the WAV of more than 4 GB, keeps its sizes in a "ds64" chunk before the format.
bool IdentifyWav(const uint8_t* first)
{
    return (!std::memcmp(first, "RIFF", 4) || !std::memcmp(first, "RF64", 4)) && !std::memcmp(first + 8, "WAVE", 4);
}

constexpr uint32_t kSizeUnknown = 0xFFFFFFFF;

// Finds the next chunk of a type, skipping others (their pad byte too); false at the end.
bool FindWavChunk(std::FILE* file, const char* type, uint32_t& length, EncoderLog& log)
{
    // On success the file stands at the first byte of the chunk's body and length holds its size
    // without padding. Chunks passed over are gone for good, so callers must ask for them in file
    // order.
    for (;;) {
        uint8_t header[8];
        if (!ReadExactly(file, header, 8)) {
            log.Err("Warning: Unexpected EOF in reading WAV header\n");
            return false;
        }
        length = LoadU32LE(header + 4);
        if (!std::memcmp(header, type, 4))
            return true;
        char name[5] = {};
        std::memcpy(name, header, 4);
        for (char& ch : name)
            if (ch != 0 && (ch < 0x20 || ch > 0x7e))
                ch = '?';
        log.Err("Skipping chunk of type \"%s\", length %d\n", name, int(length));
        // Chunks start on even offsets: one of 7 bytes takes up 8. The sum is made in 64 bits
        // because a length of all ones plus its pad byte would wrap to 0.
        if (!Skip(file, uint64_t(length) + (length & 1))) {
            log.Err("Warning: Unexpected EOF in reading WAV header\n");
            return false;
        }
    }
}

// Expects the file just past the 12 bytes in first, and takes the chunks in the order format, then
// data, so a file with its data first is refused.
std::unique_ptr<EncoderSource> OpenWav(std::FILE* file, const uint8_t* first, EncoderLog& log)
{
    uint32_t length = 0;
    int64_t rf64Data = -1;
    if (!std::memcmp(first, "RF64", 4)) {
        // The RIFF size, the data size and the sample count, each in 64 bits, then a table.
        uint8_t sizes[24];
        // Only the first 24 bytes are needed; what the chunk holds beyond them is skipped, so that
        // the next search starts on a chunk header.
        if (!FindWavChunk(file, "ds64", length, log) || length < sizeof sizes || !ReadExactly(file, sizes, sizeof sizes) ||
            !Skip(file, uint64_t(length - sizeof sizes) + (length & 1))) {
            log.Err("Warning: Unexpected EOF in reading WAV header\n");
            return nullptr;
        }
        rf64Data = int64_t(uint64_t(LoadU32LE(sizes + 8)) | uint64_t(LoadU32LE(sizes + 12)) << 32);
    }
    if (!FindWavChunk(file, "fmt ", length, log))
        return nullptr;
    if (length < 16) {
        log.Err("Warning: Unrecognised format chunk in WAV header\n");
        return nullptr;
    }
    // The extensible format's 40 bytes name the coding in their sub-format.
    if (length != 16 && length != 18 && length != 40)
        log.Err("Warning: INVALID format chunk in wav header.\n Trying to read anyway (may not work)...\n");
    uint8_t format[40] = {};
    // At most 40 bytes are kept and a longer chunk's remainder is skipped. A shorter chunk leaves
    // the rest of the buffer zero.
    const uint32_t kept = length < sizeof format ? length : uint32_t(sizeof format);
    if (!ReadExactly(file, format, kept) || !Skip(file, uint64_t(length - kept) + (length & 1))) {
        log.Err("Warning: Unexpected EOF in reading WAV header\n");
        return nullptr;
    }
    uint16_t tag = LoadU16LE(format);
    // The sub-format begins at byte 24, and its first two bytes carry the ordinary format tag, so
    // the choice of coding below needs no case for the extensible form.
    if (tag == kTagExtensible && kept >= 40)
        tag = LoadU16LE(format + 24);
    const int channels = LoadU16LE(format + 2);
    const uint32_t rate = LoadU32LE(format + 4);
    const int blockAlign = LoadU16LE(format + 12);
    const int bits = LoadU16LE(format + 14);
    uint32_t dataLength = 0;
    if (!FindWavChunk(file, "data", dataLength, log))
        return nullptr;
    int bytes;
    PcmSource::Kind kind;
    if (tag == 1) {
        bytes = bits / 8;
        kind = bytes == 1 ? PcmSource::kUnsigned8 : PcmSource::kSignedInt;
    } else if (tag == 3) {
        bytes = 4;
        kind = PcmSource::kFloat;
    } else if (tag == kTagALaw || tag == kTagMuLaw) {
        bytes = 1;
        kind = tag == kTagALaw ? PcmSource::kALaw : PcmSource::kMuLaw;
    } else {
        log.Err("ERROR: Wav file is unsupported type (must be standard PCM\n or type 3 floating point PCM\n");
        return nullptr;
    }
    // The header must agree with itself, since the reader steps by channels times bytes. 12-bit
    // PCM gives 1 byte and fails because 12 is not 8; 64-bit float fails because only 4 bytes are
    // taken. The check for zero channels also keeps the block size from being a zero divisor
    // below.
    if (bytes < 1 || bytes > 4 || channels == 0 || blockAlign != channels * bytes || bits != bytes * 8 ||
        rate == 0 || rate > uint32_t(INT32_MAX)) {
        log.Err("ERROR: Wav file is unsupported subformat (must be 16 bit PCM\nor floating point PCM\n");
        return nullptr;
    }
    int64_t total = dataLength / uint32_t(blockAlign);
    // All ones: an RF64's size is in its "ds64" chunk. A writer into a pipe, which cannot go back
    // to write the size, leaves all ones, a zero in "ds64" or a placeholder past the file's end:
    // the data runs to the end (read to it, 0, when unknown).
    const int64_t left = BytesLeft(file);
    if (dataLength == kSizeUnknown && rf64Data > 0)
        total = rf64Data / blockAlign;
    else if (dataLength == 0 || dataLength == kSizeUnknown)
        total = left > 0 ? left / blockAlign : 0;
    // A total larger than the file can hold is cut to what is there: 1000 bytes left at 4 per
    // frame allow 250 frames. A pipe gives -1 for the bytes left and keeps the header's count.
    if (left >= 0 && total > left / blockAlign)
        total = left / blockAlign;
    return std::make_unique<PcmSource>(file, channels, int(rate), bytes, kind, false, total);
}

// ---- AIFF / AIFC ----------------------------------------------------------------------------

bool IdentifyAiff(const uint8_t* first)
{
    return !std::memcmp(first, "FORM", 4) && (!std::memcmp(first + 8, "AIFF", 4) || !std::memcmp(first + 8, "AIFC", 4));
}

// The 80-bit extended float of the common chunk; 0 for a value that is no usable rate.
int ReadExtendedRate(const uint8_t* p)
{
    const int exponent = (p[0] & 0x7f) << 8 | p[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    if ((p[0] & 0x80) || mantissa == 0)
        return 0;
    // The mantissa is an integer with its binary point after the top bit, hence the 63 beside the
    // exponent bias of 16383. For 44100 Hz the exponent is 16398 and the mantissa 44100 times
    // 2^48; the scale is then 2^-48, which gives 44100 back.
    const double rate = std::ldexp(double(mantissa), exponent - 16383 - 63);
    return rate >= 1.0 && rate < double(INT32_MAX) ? int(rate) : 0;
}

// Walks the chunks until the sound data turns up, starting just past the 12 bytes in first. The
// common chunk must come before it, because the source is built at once from the format found so
// far and the file is never wound back.
std::unique_ptr<EncoderSource> OpenAiff(std::FILE* file, const uint8_t* first, EncoderLog& log)
{
    const bool aifc = !std::memcmp(first + 8, "AIFC", 4);
    bool haveCommon = false;
    int channels = 0, bits = 0, rate = 0;
    uint32_t frames = 0;
    for (;;) {
        uint8_t header[8];
        if (!ReadExactly(file, header, 8)) {
            log.Err(haveCommon ? "Warning: No SSND chunk found in AIFF file\n"
                               : "Warning: No common chunk found in AIFF file\n");
            return nullptr;
        }
        const uint32_t length = LoadU32BE(header + 4);
        if (!std::memcmp(header, "COMM", 4)) {
            if (length < 18) {
                log.Err("Warning: Truncated common chunk in AIFF header\n");
                return nullptr;
            }
            if (aifc && length < 22) {
                log.Err("Warning: AIFF-C header truncated.\n");
                return nullptr;
            }
            uint8_t common[22];
            // AIFF-C adds a four-byte compression type behind the 18 bytes that both forms share;
            // whatever follows it is skipped with the padding.
            const size_t want = aifc ? 22 : 18;
            if (!ReadExactly(file, common, want) || !Skip(file, uint64_t(length - want) + (length & 1))) {
                log.Err("Warning: Unexpected EOF in reading AIFF header\n");
                return nullptr;
            }
            channels = LoadU16BE(common);
            frames = LoadU32BE(common + 2);
            bits = LoadU16BE(common + 6);
            rate = ReadExtendedRate(common + 8);
            if (aifc && std::memcmp(common + 18, "NONE", 4) != 0) {
                log.Err("Warning: Can't handle compressed AIFF-C\n");
                return nullptr;
            }
            if ((bits != 8 && bits != 16) || channels == 0 || rate == 0) {
                log.Err("Warning: Talvik does not support this type of AIFF/AIFC file\n Must be 8 or 16 bit PCM.\n");
                return nullptr;
            }
            haveCommon = true;
        } else if (!std::memcmp(header, "SSND", 4)) {
            if (!haveCommon) {
                log.Err("Warning: No common chunk found in AIFF file\n");
                return nullptr;
            }
            uint8_t sound[8];
            if (length < 8 || !ReadExactly(file, sound, 8)) {
                log.Err("Warning: Corrupted SSND chunk in AIFF header\n");
                return nullptr;
            }
            // The first of the two words is the distance from here to the first sample, so these
            // bytes must go before the source starts to read.
            if (!Skip(file, LoadU32BE(sound))) {
                log.Err("Warning: Unexpected EOF reading AIFF header\n");
                return nullptr;
            }
            // AIFF's 8-bit samples are signed, unlike WAV's.
            return std::make_unique<PcmSource>(file, channels, rate, bits / 8, PcmSource::kSignedInt, true, frames);
        } else if (!Skip(file, uint64_t(length) + (length & 1))) {
            log.Err("Warning: Unexpected EOF in AIFF chunk\n");
            return nullptr;
        }
    }
}

// Tried in order, and the first match wins. The signatures exclude each other, so the order does
// not matter for these two.
const EncoderInputModule kModules[] = {
    {"wav", "WAV file reader", &OpenWav, &IdentifyWav},
    {"aiff", "AIFF/AIFC file reader", &OpenAiff, &IdentifyAiff},
};

} // namespace

// The caller must supply at least 12 bytes, as both tests look at bytes 0 to 3 and 8 to 11. Null
// means that no module knows the file.
const EncoderInputModule* FindEncoderInputModule(const uint8_t* first)
{
    for (const EncoderInputModule& module : kModules)
        if (module.mpIdentify(first))
            return &module;
    return nullptr;
}

// Raw input has no header to consult: the options alone describe the samples, and reading starts
// wherever the file stands.
std::unique_ptr<EncoderSource> OpenRawEncoderInput(std::FILE* file, const EncoderOptions& options, EncoderLog& log)
{
    const int bits = options.mRawBits;
    if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || options.mRawChannels < 1 || options.mRawRate < 1) {
        log.Err("ERROR: Raw input of %d bits, %d channels at %d Hz is not supported\n", bits, options.mRawChannels,
                options.mRawRate);
        return nullptr;
    }
    const int bytes = bits / 8;
    const int64_t left = BytesLeft(file);
    // For a pipe the total is 0 and the source reads until the input ends. In a file, 1001 bytes
    // of 16-bit stereo make 250 frames, and the odd byte is left out.
    const int64_t total = left > 0 ? left / (int64_t(bytes) * options.mRawChannels) : 0;
    return std::make_unique<PcmSource>(file, options.mRawChannels, options.mRawRate, bytes,
                                       bytes == 1 ? PcmSource::kUnsigned8 : PcmSource::kSignedInt,
                                       options.mRawEndianness == 1, total);
}
