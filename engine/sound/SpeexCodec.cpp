/*
 * Wraps libspeex so that a decoder and an encoder each own one bit buffer, allocated on the engine
 * heap, and one library state. Open closes what was there, makes both parts and sets the rate;
 * when either cannot be made, Close takes back the half that was. Decode and Encode then pass
 * single packets through the bit buffer and the state. The state carries history from packet to
 * packet, so packets must be decoded in order or after a Reset.
 */
#include "sound/SpeexCodec.h"

#include "foundation/Heap.h"

#include <speex/speex.h>

#include <algorithm>
#include <new>

namespace {

// The struct lives on the engine heap, while speex_bits_init allocates the byte buffer inside it;
// null when the heap has no room.
SpeexBits* NewBits()
{
    void* memory = GetHeap().Alloc(uint32_t(sizeof(SpeexBits)));
    if (memory == nullptr)
        return nullptr;
    SpeexBits* bits = new (memory) SpeexBits();
    speex_bits_init(bits);
    return bits;
}

// Destroys the library's inner buffer before freeing the struct that points to it, then nulls the
// caller's pointer, so a second Close does nothing.
void DeleteBits(void*& bits)
{
    if (bits == nullptr)
        return;
    speex_bits_destroy(static_cast<SpeexBits*>(bits));
    GetHeap().Free(bits);
    bits = nullptr;
}

} // namespace

bool SpeexDecoder::Open(int32_t mode, int32_t sampleRate, int32_t& frameSize)
{
    Close();
    // The mode indexes speex_mode_list, so it must lie within both this class's count and the
    // library's.
    if (mode < 0 || mode >= kModeCount || mode >= SPEEX_NB_MODES || sampleRate <= 0)
        return false;
    mpBits = NewBits();
    mpState = mpBits ? speex_decoder_init(speex_mode_list[mode]) : nullptr;
    if (mpState == nullptr) {
        Close();
        return false;
    }
    spx_int32_t enhance = 1;
    speex_decoder_ctl(mpState, SPEEX_SET_ENH, &enhance);
    spx_int32_t size = 0;
    speex_decoder_ctl(mpState, SPEEX_GET_FRAME_SIZE, &size);
    spx_int32_t rate = sampleRate;
    speex_decoder_ctl(mpState, SPEEX_SET_SAMPLING_RATE, &rate);
    // A decoded frame is written whole, so a size beyond kMaxFrameSamples is refused here, before
    // it could overrun a caller's buffer.
    if (size <= 0 || size > kMaxFrameSamples) {
        Close();
        return false;
    }
    frameSize = size;
    return true;
}

void SpeexDecoder::Close()
{
    if (mpState != nullptr)
        speex_decoder_destroy(mpState);
    mpState = nullptr;
    DeleteBits(mpBits);
}

void SpeexDecoder::Reset()
{
    if (mpState != nullptr)
        speex_decoder_ctl(mpState, SPEEX_RESET_STATE, nullptr);
}

bool SpeexDecoder::Decode(const uint8_t* packet, int32_t size, int16_t* out)
{
    if (mpState == nullptr || packet == nullptr || size < 0)
        return false;
    SpeexBits* bits = static_cast<SpeexBits*>(mpBits);
    speex_bits_read_from(bits, reinterpret_cast<const char*>(packet), std::min(size, kMaxPacketBytes));
    return speex_decode_int(mpState, bits, out) == 0;
}

bool SpeexEncoder::Open(int32_t mode, int32_t sampleRate, int32_t quality, int32_t& frameSize)
{
    Close();
    if (mode < 0 || mode >= SpeexDecoder::kModeCount || sampleRate <= 0)
        return false;
    mpBits = NewBits();
    mpState = mpBits ? speex_encoder_init(speex_mode_list[mode]) : nullptr;
    if (mpState == nullptr) {
        Close();
        return false;
    }
    spx_int32_t q = std::clamp(quality, 0, 10);
    speex_encoder_ctl(mpState, SPEEX_SET_QUALITY, &q);
    spx_int32_t rate = sampleRate;
    speex_encoder_ctl(mpState, SPEEX_SET_SAMPLING_RATE, &rate);
    spx_int32_t size = 0;
    speex_encoder_ctl(mpState, SPEEX_GET_FRAME_SIZE, &size);
    mFrameSize = size;
    frameSize = size;
    return size > 0;
}

void SpeexEncoder::Close()
{
    if (mpState != nullptr)
        speex_encoder_destroy(mpState);
    mpState = nullptr;
    DeleteBits(mpBits);
}

int32_t SpeexEncoder::Encode(const int16_t* frame, uint8_t* packet, int32_t capacity)
{
    if (mpState == nullptr || frame == nullptr || packet == nullptr || capacity <= 0)
        return -1;
    SpeexBits* bits = static_cast<SpeexBits*>(mpBits);
    // Without the reset the new frame would be appended to the previous packet's bits.
    speex_bits_reset(bits);
    // The library reads the frame without changing it, whatever its signature says.
    speex_encode_int(mpState, const_cast<spx_int16_t*>(frame), bits);
    // Checked before writing, since speex_bits_write would cut the packet to capacity and return
    // the shorter size as if it were complete.
    if (speex_bits_nbytes(bits) > capacity)
        return -1;
    return speex_bits_write(bits, reinterpret_cast<char*>(packet), capacity);
}
