// VoiceData::Read over a 60 s voice clip (narrowband Speex at 8000 Hz, every 64th packet
// enciphered, read from its file in a memory-backed folder) in 4 KB reads, as the audio layer's
// stream pulls it, against a bare libspeex loop decoding the same packets from memory.
#include "BenchFolder.h"

#include "meta/MetaTypeRegistration.h"
#include "sound/SoundMeta.h"
#include "sound/SpeexCodec.h"
#include "sound/VoiceClipWriter.h"
#include "sound/VoiceData.h"

#include <benchmark/benchmark.h>
#include <speex/speex.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr int kSeconds = 60;
constexpr uint32_t kReadBytes = 4096;

// Holds one recording in two forms: plain packets in memory for the bare decoder, and an
// enciphered clip file for VoiceData. The folder is a member so that it lasts as long as the clip.
struct Clip {
    BenchFolder folder{"zarn-voice-read"};
    std::vector<std::vector<uint8_t>> packets;  // plain
    int32_t samples = 0;

    Clip()
    {
        Meta::InitializeTypes();
        // A spoken-like signal: a tone whose pitch and level wander.
        std::vector<int16_t> pcm(size_t(kRate * kSeconds));
        for (size_t i = 0; i < pcm.size(); ++i) {
            const double t = double(i) / kRate;
            const double hz = 180.0 + 60.0 * std::sin(t * 1.3);
            // The level factor stays between 0.2 and 1.0, so no sample exceeds 12000 in size and
            // the cast to 16 bits cannot overflow.
            pcm[i] = int16_t(12000.0 * (0.6 + 0.4 * std::sin(t * 3.1)) * std::sin(2.0 * M_PI * hz * t));
        }
        samples = int32_t(pcm.size());
        VoiceData voice;
        VoiceClipOptions options;
        EncodeVoiceClip(pcm.data(), pcm.size(), options, voice);
        // The packets are copied out before the buffer is enciphered below; taken afterwards, they
        // would no longer be plain Speex data for the bare decoder.
        for (int32_t i = 0; i < voice.GetPacketCount(); ++i) {
            const uint8_t* at = voice.mpPacketBuffer + voice.mPacketPositions[i];
            packets.emplace_back(at, at + voice.GetPacketSize(i));
        }
        voice.EncipherPacketBuffer();
        voice.mbEncrypted = true;
        WriteVoiceClip(String("c:\\bench\\line.vox"), voice);
    }
};

Clip& TheClip()
{
    static Clip clip;
    return clip;
}

void BM_BareSpeexDecode(benchmark::State& state)
{
    Clip& clip = TheClip();
    void* decoder = speex_decoder_init(speex_mode_list[0]);
    spx_int32_t enhance = 1, rate = kRate, frame = 0;
    speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
    speex_decoder_ctl(decoder, SPEEX_SET_SAMPLING_RATE, &rate);
    speex_decoder_ctl(decoder, SPEEX_GET_FRAME_SIZE, &frame);
    SpeexBits bits;
    speex_bits_init(&bits);
    // speex_decode_int writes whole frames, so there is room for one more frame in case the last
    // one runs past the clip's sample count.
    std::vector<int16_t> out(size_t(clip.samples) + size_t(frame));
    for (auto _ : state) {
        // Speex predicts from earlier frames. The reset makes each pass start from the same state
        // instead of the end of the previous pass.
        speex_decoder_ctl(decoder, SPEEX_RESET_STATE, nullptr);
        int16_t* at = out.data();
        for (const std::vector<uint8_t>& packet : clip.packets) {
            speex_bits_read_from(&bits, reinterpret_cast<const char*>(packet.data()), int(packet.size()));
            speex_decode_int(decoder, &bits, at);
            // Each packet is taken to hold a single frame.
            at += frame;
        }
        benchmark::DoNotOptimize(out.data());
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(decoder);
    state.SetBytesProcessed(int64_t(state.iterations()) * clip.samples * 2);
}
BENCHMARK(BM_BareSpeexDecode)->Unit(benchmark::kMillisecond);

void BM_VoiceDataRead(benchmark::State& state)
{
    // This has to come before the load, since building the clip is what writes line.vox.
    Clip& clip = TheClip();
    VoiceData* voice = SoundMeta::LoadVoiceData(String("line.vox"));
    SpeexDecoder decoder;
    if (voice == nullptr || !voice->OpenDecoder(decoder)) {
        state.SkipWithError("the clip does not load");
        return;
    }
    std::vector<int16_t> out(kReadBytes / 2);
    // Declared outside both loops, so it is not set back to -1 between reads or between passes.
    int32_t last = -1;
    for (auto _ : state) {
        // Steps in samples, 2048 for each 4096-byte read. The 480000 samples take 235 reads; the
        // last starts at 479232 with 768 samples left, and its requested end, 481280, lies past
        // the clip.
        for (int64_t at = 0; at < clip.samples; at += kReadBytes / 2) {
            voice->ReadSamples(decoder, last, at, at + kReadBytes / 2, out.data(), kReadBytes);
            benchmark::DoNotOptimize(out.data());
        }
    }
    GetMetaClassDescription<VoiceData>()->Delete(voice);
    // Counts the clip's own 16-bit samples, 960000 bytes a pass, as the bare loop does, so the two
    // rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * clip.samples * 2);
}
BENCHMARK(BM_VoiceDataRead)->Unit(benchmark::kMillisecond);

} // namespace
