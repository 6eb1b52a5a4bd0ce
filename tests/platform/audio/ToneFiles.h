#pragma once
// Small sounds for the audio tests, made by the tests themselves: sine tones as 16-bit PCM, and
// the same PCM written as WAV, AIFF/AIFC and Ogg Vorbis files (the last through libvorbisenc, so
// a test that writes Ogg links it).

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tone {

using Bytes = std::vector<uint8_t>;

// amplitude 1.0 is full scale; every channel carries the same tone.
inline std::vector<int16_t> Sine(double hz, double amplitude, double seconds, int rate, int channels)
{
    const size_t frames = size_t(std::lround(seconds * rate));
    std::vector<int16_t> pcm(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate) * 32767.0;
        for (int c = 0; c < channels; ++c)
            pcm[i * size_t(channels) + size_t(c)] = int16_t(std::lround(v));
    }
    return pcm;
}

inline void PutLE(Bytes& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

inline void PutBE(Bytes& out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

inline void PutTag(Bytes& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

// A WAV of any coding around data already coded: a 16-byte format chunk with the tag and bits.
inline Bytes WavCoded(const Bytes& data, int channels, int rate, int tag, int bits)
{
    Bytes out;
    PutTag(out, "RIFF");
    PutLE(out, uint32_t(36 + data.size()), 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLE(out, 16, 4);
    PutLE(out, uint32_t(tag), 2);
    PutLE(out, uint32_t(channels), 2);
    PutLE(out, uint32_t(rate), 4);
    PutLE(out, uint32_t(rate * channels * bits / 8), 4);
    PutLE(out, uint32_t(channels * bits / 8), 2);
    PutLE(out, uint32_t(bits), 2);
    PutTag(out, "data");
    PutLE(out, uint32_t(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// bits 8 (unsigned PCM), 16 (PCM) or 32 (float).
inline Bytes Wav(const std::vector<int16_t>& pcm, int channels, int rate, int bits = 16)
{
    Bytes data;
    for (int16_t s : pcm) {
        if (bits == 8) {
            data.push_back(uint8_t((s >> 8) + 128));
        } else if (bits == 16) {
            PutLE(data, uint16_t(s), 2);
        } else {
            const float f = float(s) / 32768.0f;
            uint32_t u;
            std::memcpy(&u, &f, 4);
            PutLE(data, u, 4);
        }
    }
    return WavCoded(data, channels, rate, bits == 32 ? 3 : 1, bits);
}

// Integer PCM of 24 or 32 bits, each sample the 16-bit one shifted up (so it decodes exactly).
inline Bytes WavWide(const std::vector<int16_t>& pcm, int channels, int rate, int bits)
{
    Bytes data;
    for (int16_t s : pcm)
        PutLE(data, uint32_t(int32_t(s) * (1 << (bits - 16))), bits / 8);
    return WavCoded(data, channels, rate, 1, bits);
}

// bits 8 or 16; compression null writes AIFF, "NONE" or "sowt" AIFC.
inline Bytes Aiff(const std::vector<int16_t>& pcm, int channels, int rate, int bits = 16,
                  const char* compression = nullptr)
{
    Bytes data;
    const bool little = compression && std::strcmp(compression, "sowt") == 0;
    for (int16_t s : pcm) {
        if (bits == 8)
            data.push_back(uint8_t(int8_t(s >> 8)));
        else if (little)
            PutLE(data, uint16_t(s), 2);
        else
            PutBE(data, uint16_t(s), 2);
    }
    Bytes common;
    PutBE(common, uint32_t(channels), 2);
    PutBE(common, uint32_t(pcm.size() / size_t(channels)), 4);
    PutBE(common, uint32_t(bits), 2);
    // The rate as an 80-bit extended float: exponent, then the mantissa with its leading one.
    int exponent = 0;
    while ((uint64_t(rate) >> (exponent + 1)) != 0)
        ++exponent;
    PutBE(common, uint32_t(16383 + exponent), 2);
    const uint64_t mantissa = uint64_t(rate) << (63 - exponent);
    PutBE(common, uint32_t(mantissa >> 32), 4);
    PutBE(common, uint32_t(mantissa), 4);
    if (compression) {
        PutTag(common, compression);
        common.push_back(0);  // an empty name, padded
        common.push_back(0);
    }
    Bytes out;
    PutTag(out, "FORM");
    PutBE(out, uint32_t(4 + 8 + common.size() + 8 + 8 + data.size()), 4);
    PutTag(out, compression ? "AIFC" : "AIFF");
    PutTag(out, "COMM");
    PutBE(out, uint32_t(common.size()), 4);
    out.insert(out.end(), common.begin(), common.end());
    PutTag(out, "SSND");
    PutBE(out, uint32_t(8 + data.size()), 4);
    PutBE(out, 0, 4);
    PutBE(out, 0, 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes Ogg(const std::vector<int16_t>& pcm, int channels, int rate, float quality = 0.3f)
{
    Bytes out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x5a61726e);
    ogg_page page;
    auto emit = [&](int (*take)(ogg_stream_state*, ogg_page*)) {
        while (take(&stream, &page)) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    emit(ogg_stream_flush);

    const int frames = int(pcm.size()) / channels;
    float** buffer = vorbis_analysis_buffer(&dsp, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            buffer[c][i] = float(pcm[size_t(i * channels + c)]) / 32768.0f;
    vorbis_analysis_wrote(&dsp, frames);
    vorbis_analysis_wrote(&dsp, 0);
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
            ogg_stream_packetin(&stream, &packet);
            emit(ogg_stream_pageout);
        }
    }
    emit(ogg_stream_flush);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace tone
