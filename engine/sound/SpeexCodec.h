#pragma once
// The thin seam over libspeex: the decoder a voice clip's implementation holds (a bit buffer and
// a decoder state), and the encoder with which the resource writer and the tests make clips.
//
// The bit buffer never grows past what the library first gives it: a packet is handed over up to
// its first kMaxPacketBytes bytes, so a longer one decodes from those and the library has nothing
// to say about it.

#include <cstdint>

class SpeexDecoder {
public:
    static constexpr int32_t kMaxPacketBytes = 2000;
    // Narrowband, wideband, ultra-wideband.
    static constexpr int32_t kModeCount = 3;
    // The largest frame any mode decodes.
    static constexpr int32_t kMaxFrameSamples = 640;

    SpeexDecoder() = default;
    ~SpeexDecoder() { Close(); }
    SpeexDecoder(const SpeexDecoder&) = delete;
    SpeexDecoder& operator=(const SpeexDecoder&) = delete;

    // Perceptual enhancement on, the rate set; frameSize receives the samples of one packet.
    // False for a mode outside 0..2, a rate that is not positive or when the library makes no
    // state. An open decoder is closed first.
    bool Open(int32_t mode, int32_t sampleRate, int32_t& frameSize);
    void Close();
    bool IsOpen() const { return mpState != nullptr; }
    // Forgets the previous frames, as before a packet that does not follow the last one.
    void Reset();
    // One frame into out (the frame size Open gave). False when the packet does not decode; out
    // then holds whatever the library wrote.
    bool Decode(const uint8_t* packet, int32_t size, int16_t* out);

private:
    void* mpState = nullptr;
    void* mpBits = nullptr;
};

class SpeexEncoder {
public:
    SpeexEncoder() = default;
    ~SpeexEncoder() { Close(); }
    SpeexEncoder(const SpeexEncoder&) = delete;
    SpeexEncoder& operator=(const SpeexEncoder&) = delete;

    // quality 0..10 on the library's scale.
    bool Open(int32_t mode, int32_t sampleRate, int32_t quality, int32_t& frameSize);
    void Close();
    // One frame of frame-size samples; the packet's bytes (at most capacity), or -1.
    int32_t Encode(const int16_t* frame, uint8_t* packet, int32_t capacity);

private:
    void* mpState = nullptr;
    void* mpBits = nullptr;
    int32_t mFrameSize = 0;
};
