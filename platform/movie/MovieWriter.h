#pragma once
// Small movies of flat-coloured frames, encoded by libavcodec's own encoders: the fixtures of the
// movie tests and fuzz corpus, and the demo's clip.

#include <cstdint>
#include <string>
#include <vector>

namespace movie {

struct ClipFrame {
    uint8_t y = 16;
    uint8_t cb = 128;
    uint8_t cr = 128;
    uint8_t a = 255;
    // Frame times the picture stays. Theora's encoder is given it that often and drops the repeats
    // itself; the other encoders get it once, stamped at its first frame, as an encoder that
    // drops unchanged frames writes it.
    uint32_t hold = 1;
};

struct ClipSpec {
    // HEVC is written by x265 with open groups (its own default): the pictures that lead each key
    // frame after the first refer to pictures before it.
    enum class Codec { kFfv1, kMpeg4, kTheora, kVp8, kHevc };
    // Ogg and WebM carry Vorbis sound, MP4 AAC, the others PCM; each only the pictures it allows
    // (Ogg Theora, WebM VP8; HEVC goes in MP4 or Matroska).
    enum class Container { kNut, kMatroska, kOgg, kAvi, kMp4, kWebm };

    uint32_t width = 64;
    uint32_t height = 48;
    int32_t rateNum = 25;
    int32_t rateDen = 1;
    uint32_t keyInterval = 10;  // pictures from one key frame to the next (not for HEVC)
    std::vector<ClipFrame> frames;
    bool alpha = false;         // FFV1 only
    Codec codec = Codec::kFfv1;
    Container container = Container::kNut;
    int32_t soundRate = 0;      // 0: no sound track; otherwise a mono tone
    int32_t soundDelayFrames = 0;  // the tone starts with this picture
    uint32_t soundExtraFrames = 0; // and goes on this many frame times past the last
};

// The encoded file into *out; false with *error when an encoder or the muxer refused.
bool WriteClip(const ClipSpec& spec, std::vector<uint8_t>* out, std::string* error);

} // namespace movie
