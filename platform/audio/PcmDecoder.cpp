/*
 * Reads samples of many layouts from a file and hands them out as interleaved 16-bit ones.
 * SetLayout has to come first, since Read takes the place, size and count of the frames from it.
 * Seek only moves mPosition; each Read places the file from that again, so it does not matter
 * where the file was left in between.
 */
#include "audio/PcmDecoder.h"

#include "audio/G711.h"
#include "audio/SoundFile.h"

#include <cmath>
#include <cstring>

namespace audio {

int32_t BytesPerSample(PcmDecoder::Sample sample)
{
    switch (sample) {
    case PcmDecoder::Sample::kU8:
    case PcmDecoder::Sample::kS8:
    case PcmDecoder::Sample::kALaw:
    case PcmDecoder::Sample::kMuLaw: return 1;
    case PcmDecoder::Sample::kS16LE:
    case PcmDecoder::Sample::kS16BE: return 2;
    case PcmDecoder::Sample::kS24LE:
    case PcmDecoder::Sample::kS24BE: return 3;
    case PcmDecoder::Sample::kS32LE:
    case PcmDecoder::Sample::kS32BE:
    case PcmDecoder::Sample::kF32LE:
    case PcmDecoder::Sample::kF32BE: return 4;
    }
    return 2;
}

namespace {

// Full scale is 1.0: 0.5 becomes 16384, and 1.0 is held at 32767. The limits are applied before
// rounding, so infinities and huge values never reach the narrowing cast.
int16_t FromFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    if (!(value == value))  // NaN
        return 0;
    const float scaled = value * 32768.0f;
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return int16_t(std::lrintf(scaled));
}

// G.711: a sign, a three-bit segment and four bits of mantissa.
void Convert(PcmDecoder::Sample sample, const uint8_t* in, int16_t* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        switch (sample) {
        // Unsigned bytes have their silence at 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        case PcmDecoder::Sample::kU8: out[i] = int16_t((int32_t(in[i]) - 128) * 256); break;
        case PcmDecoder::Sample::kS8: out[i] = int16_t(int32_t(int8_t(in[i])) * 256); break;
        case PcmDecoder::Sample::kS16LE: out[i] = int16_t(uint16_t(in[2 * i] | in[2 * i + 1] << 8)); break;
        case PcmDecoder::Sample::kS16BE: out[i] = int16_t(uint16_t(in[2 * i] << 8 | in[2 * i + 1])); break;
        // Wider integers keep their top two bytes and drop the rest without rounding: the bytes 56
        // 34 12 (hex) give 0x1234.
        case PcmDecoder::Sample::kS24LE: out[i] = int16_t(uint16_t(in[3 * i + 1] | in[3 * i + 2] << 8)); break;
        case PcmDecoder::Sample::kS32LE: out[i] = int16_t(uint16_t(in[4 * i + 2] | in[4 * i + 3] << 8)); break;
        case PcmDecoder::Sample::kS24BE: out[i] = int16_t(uint16_t(in[3 * i] << 8 | in[3 * i + 1])); break;
        case PcmDecoder::Sample::kS32BE: out[i] = int16_t(uint16_t(in[4 * i] << 8 | in[4 * i + 1])); break;
        case PcmDecoder::Sample::kALaw: out[i] = FromALaw(in[i]); break;
        case PcmDecoder::Sample::kMuLaw: out[i] = FromMuLaw(in[i]); break;
        case PcmDecoder::Sample::kF32LE: {
            const uint8_t* p = in + 4 * i;
            out[i] = FromFloat(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
            break;
        }
        case PcmDecoder::Sample::kF32BE: {
            const uint8_t* p = in + 4 * i;
            out[i] = FromFloat(uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24);
            break;
        }
        }
    }
}

} // namespace

PcmDecoder::PcmDecoder(std::unique_ptr<SoundFile> file) : mpFile(std::move(file)) {}

PcmDecoder::~PcmDecoder() = default;

// One frame has to take from 1 to 4096 bytes, as Read divides by that size and needs a whole frame
// to fit its buffer.
void PcmDecoder::SetLayout(SoundType type, Sample sample, int32_t channels, int32_t rate, uint32_t dataStart,
                           uint64_t frames)
{
    mSample = sample;
    mFrameBytes = BytesPerSample(sample) * channels;
    mDataStart = dataStart;
    mPosition = 0;
    mFormat.type = type;
    mFormat.channels = channels;
    mFormat.rate = rate;
    mFormat.bits = BytesPerSample(sample) * 8;
    mFormat.frames = frames;
    mFormat.lengthKnown = true;
}

int32_t PcmDecoder::Read(int16_t* out, int32_t frames)
{
    if (frames <= 0 || mPosition >= mFormat.frames)
        return 0;
    // Compared in 64 bits before narrowing; the check above keeps the subtraction from wrapping.
    if (uint64_t(frames) > mFormat.frames - mPosition)
        frames = int32_t(mFormat.frames - mPosition);
    if (!mpFile->Seek(uint32_t(mDataStart + mPosition * uint64_t(mFrameBytes))))
        return 0;
    uint8_t bytes[4096];
    const int32_t chunkFrames = int32_t(sizeof(bytes)) / mFrameBytes;
    int32_t done = 0;
    while (done < frames) {
        const int32_t want = frames - done < chunkFrames ? frames - done : chunkFrames;
        const uint32_t got = mpFile->Read(bytes, uint32_t(want * mFrameBytes));
        // Only whole frames count: 10 bytes of 4-byte frames give 2, and the odd bytes are
        // dropped.
        const int32_t gotFrames = int32_t(got) / mFrameBytes;
        Convert(mSample, bytes, out + int64_t(done) * mFormat.channels, gotFrames * mFormat.channels);
        done += gotFrames;
        mPosition += uint64_t(gotFrames);
        // With the length cut to here, later reads at this point return 0 and seeks beyond it
        // fail.
        if (gotFrames < want) {
            // A read failed before the data's end: the sound ends here.
            mFormat.frames = mPosition;
            break;
        }
    }
    return done;
}

bool PcmDecoder::Seek(uint64_t frame)
{
    // The end itself is a valid place to seek to; the next Read there returns 0.
    if (frame > mFormat.frames)
        return false;
    mPosition = frame;
    return true;
}

// The XOR undoes the inversion of every other bit that A-law stores. Then 0xD5 turns into 0x80,
// segment 0, and gives 8, while 0xAA turns into 0xFF, segment 7, and gives (240 + 264) << 6 =
// 32256. A set sign bit means positive here.
int16_t FromALaw(uint8_t byte)
{
    byte ^= 0x55;
    int32_t value = (byte & 0x0F) << 4;
    const int32_t segment = (byte & 0x70) >> 4;
    if (segment == 0)
        value += 8;
    else
        value = (value + 0x108) << (segment - 1);
    return int16_t((byte & 0x80) ? value : -value);
}

// Mu-law is stored inverted, and its bias of 0x84 is added before the shift and taken off after
// it. 0xFF gives 0; 0x80 turns into 0x7F and gives (252 << 7) - 132 = 32124. A set sign bit means
// negative, the reverse of A-law.
int16_t FromMuLaw(uint8_t byte)
{
    byte = uint8_t(~byte);
    const int32_t value = (((byte & 0x0F) << 3) + 0x84) << ((byte & 0x70) >> 4);
    return int16_t((byte & 0x80) ? 0x84 - value : value - 0x84);
}

} // namespace audio
