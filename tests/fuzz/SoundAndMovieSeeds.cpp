// Seeds of the sound and movie readers: short sounds in every layout the decoders read, voice
// clips from the engine's encoder, an audio file's header, the encoder's inputs and movie clips
// from libavcodec's encoders.
#include "SeedWriters.h"

#include "SeedFiles.h"
#include "movie/MovieWriter.h"
#include "platform/audio/ToneFiles.h"
#include "platform/movie/MovieDamage.h"
#include "sound/AudioData.h"
#include "sound/EncoderTones.h"
#include "sound/SoundMeta.h"
#include "sound/VoiceClipWriter.h"
#include "sound/VoiceData.h"

#include <algorithm>
#include <string>
#include <vector>

namespace fuzzseeds {

namespace {

// A clip written by the engine's own writer after the read script of the voice_clip harness; the
// edit damages the header before it is written.
template <class Edit>
bool VoiceSeed(streamtest::ScratchFolder& folder, const char* name, double seconds, bool enciphered, Edit edit)
{
    const std::vector<int16_t> pcm = tone::Sine(440, 0.5, seconds, 8000, 1);
    VoiceClipOptions options;
    options.mbEncrypted = enciphered;
    VoiceData clip;
    if (!EncodeVoiceClip(pcm.data(), pcm.size(), options, clip))
        return false;
    edit(clip);
    const std::string file = std::string(name) + ".vox";
    if (!WriteVoiceClip(String(("c:\\save\\" + file).c_str()), clip))
        return false;
    return Save("voice_clip", name, Framed({0x10, 0x00, 0x70, 0x01, 0x90, 0x00, 0x00, 0x00}, streamtest::ReadHostFile(folder.Host(file))));
}

// A WAV as a writer into a pipe leaves it: its RIFF and data sizes all ones.
tone::Bytes PipedWav(tone::Bytes wav)
{
    for (size_t i = 0; i < 4; ++i)
        wav[4 + i] = wav[40 + i] = 0xFF;
    return wav;
}

// The same WAV as RF64: its sizes in a "ds64" chunk before the format, all ones where they were.
tone::Bytes Rf64Wav(const tone::Bytes& wav)
{
    tone::Bytes out;
    tone::PutTag(out, "RF64");
    tone::PutLE(out, 0xFFFFFFFF, 4);
    tone::PutTag(out, "WAVE");
    tone::PutTag(out, "ds64");
    tone::PutLE(out, 28, 4);
    const uint64_t riff = wav.size() + 36 - 8;
    const uint64_t data = wav.size() - 44;
    for (uint64_t value : {riff, data, data / 4}) {
        tone::PutLE(out, uint32_t(value), 4);
        tone::PutLE(out, uint32_t(value >> 32), 4);
    }
    tone::PutLE(out, 0, 4);
    out.insert(out.end(), wav.begin() + 12, wav.end());
    for (size_t i = 0; i < 4; ++i)
        out[out.size() - data - 4 + i] = 0xFF;
    return out;
}

} // namespace

// Each sound seed is the options byte of the audio_file harness, then the file.
bool AudioSeeds()
{
    const std::vector<int16_t> mono = tone::Sine(440, 0.8, 0.02, 8000, 1);
    const std::vector<int16_t> stereo = tone::Sine(440, 0.8, 0.02, 8000, 2);
    auto seed = [](const char* name, uint8_t options, const tone::Bytes& file) {
        return Save("audio_file", name, Framed({options}, file));
    };
    tone::Bytes raw;
    for (int16_t s : stereo)
        tone::PutLE(raw, uint16_t(s), 2);
    // Ogg damage past what the decoder may pass over: a hole of zeros inside the sound, and zeros
    // that end in a copy of its last page; and three recordings chained.
    const tone::Bytes ogg = tone::Ogg(tone::Sine(440, 0.8, 0.5, 8000, 1), 1, 8000);
    constexpr size_t kHole = 70 * 1024;
    tone::Bytes holed(ogg.begin(), ogg.begin() + std::ptrdiff_t(ogg.size() / 2));
    holed.resize(holed.size() + kHole, 0);
    holed.insert(holed.end(), ogg.begin() + std::ptrdiff_t(ogg.size() / 2), ogg.end());
    tone::Bytes lastPage = ogg;
    lastPage.resize(ogg.size() + kHole, 0);
    size_t last = ogg.size() - 4;
    while (last > 0 && !std::equal(ogg.begin() + std::ptrdiff_t(last), ogg.begin() + std::ptrdiff_t(last + 4), "OggS"))
        --last;
    lastPage.insert(lastPage.end(), ogg.begin() + std::ptrdiff_t(last), ogg.end());
    const tone::Bytes link = tone::Ogg(mono, 1, 8000);
    tone::Bytes chain;
    for (int i = 0; i < 3; ++i)
        chain.insert(chain.end(), link.begin(), link.end());
    // WAVs as ffmpeg writes them into a pipe and as RF64, and layouts the mixer does not take: six
    // channels and 64-bit floats.
    const tone::Bytes stereoWav = tone::Wav(stereo, 2, 8000, 16);
    const tone::Bytes six(size_t(6 * 2 * 40), 0x11);
    const tone::Bytes doubles(size_t(8 * 40), 0x22);
    if (!seed("wav-piped", 0, PipedWav(stereoWav)) || !seed("wav-rf64", 0, Rf64Wav(stereoWav)) ||
        !seed("wav-six-channels", 0, tone::WavCoded(six, 6, 8000, 1, 16)) ||
        !seed("wav-double-float", 0, tone::WavCoded(doubles, 1, 8000, 3, 64)))
        return false;
    return seed("wav-pcm8-mono", 0, tone::Wav(mono, 1, 8000, 8)) &&
           seed("ogg-hole-of-zeros", 0, holed) && seed("ogg-zeros-then-last-page", 0, lastPage) &&
           seed("ogg-chain-of-three", 0, chain) &&
           seed("wav-float-stereo", 8, tone::Wav(stereo, 2, 8000, 32)) &&
           seed("aiff-pcm16-stereo", 0, tone::Aiff(stereo, 2, 8000, 16)) &&
           seed("aifc-sowt-mono", 0, tone::Aiff(mono, 1, 8000, 16, "sowt")) &&
           seed("ogg-mono", 4, tone::Ogg(mono, 1, 8000)) && seed("raw-stereo", 3, raw);
}

// Clips of the movie tests: lossless and lossy pictures, an alpha plane, a sound track, another
// container, one cut short, and sound tracks in the containers that store them apart from their
// pictures (read ahead) or mark packets to be dropped; and two damaged as the world damages them:
// the head of one padded with junk, and a WebM whose first picture claims 16368x15859 (the one the
// harness found stalling the game).
bool MovieSeeds()
{
    using Edit = bool (*)(std::vector<uint8_t>&);
    auto seed = [](const char* name, movie::ClipSpec spec, size_t keep = ~size_t(0), Edit edit = nullptr) {
        spec.width = 16;
        spec.height = 12;
        spec.frames = {{81, 90, 240, 255}, {145, 54, 34, 128}};
        std::vector<uint8_t> bytes;
        if (!movie::WriteClip(spec, &bytes, nullptr) || (edit && !edit(bytes)))
            return false;
        const size_t kept = std::min(bytes.size(), keep);
        return Save("movie", name, Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(kept)));
    };
    const Edit padded = [](std::vector<uint8_t>& bytes) {
        bytes = moviedamage::Padded(bytes, 16 << 10);
        return true;
    };
    const Edit claims = [](std::vector<uint8_t>& bytes) { return moviedamage::ClaimVp8FrameSize(bytes, 16368, 15859); };
    movie::ClipSpec mpeg4, alpha, sound, matroska;
    mpeg4.codec = movie::ClipSpec::Codec::kMpeg4;
    alpha.alpha = true;
    sound.soundRate = 8000;
    matroska.container = movie::ClipSpec::Container::kMatroska;
    using Container = movie::ClipSpec::Container;
    using Codec = movie::ClipSpec::Codec;
    const auto soundIn = [](Container container, Codec codec) {
        movie::ClipSpec spec;
        spec.container = container;
        spec.codec = codec;
        spec.soundRate = 8000;
        return spec;
    };
    return seed("ffv1-nut", {}) && seed("mpeg4-nut", mpeg4) && seed("ffv1-alpha", alpha) &&
           seed("ffv1-sound", sound) && seed("ffv1-matroska", matroska) && seed("ffv1-cut", sound, 200) &&
           seed("theora-ogg-sound", soundIn(Container::kOgg, Codec::kTheora)) &&
           seed("mpeg4-mp4-sound", soundIn(Container::kMp4, Codec::kMpeg4)) &&
           seed("mpeg4-avi-sound", soundIn(Container::kAvi, Codec::kMpeg4)) &&
           seed("vp8-webm-sound", soundIn(Container::kWebm, Codec::kVp8)) &&
           seed("ffv1-sound-padded-head", sound, ~size_t(0), padded) &&
           seed("vp8-webm-claims-16368x15859", soundIn(Container::kWebm, Codec::kVp8), ~size_t(0), claims);
}

bool VoiceSeeds(streamtest::ScratchFolder& folder)
{
    auto keep = [](VoiceData&) {};
    return VoiceSeed(folder, "three-packets", 0.06, false, keep) && VoiceSeed(folder, "enciphered-130", 2.6, true, keep) &&
           VoiceSeed(folder, "falling-positions", 0.06, false,
                     [](VoiceData& v) { v.mPacketPositions.mpStorage[2] = 1; }) &&
           VoiceSeed(folder, "past-the-end", 0.06, false,
                     [](VoiceData& v) { v.mPacketPositions.mpStorage[2] = v.mAllPacketsSize + 9; }) &&
           VoiceSeed(folder, "mode-9", 0.06, false, [](VoiceData& v) { v.mMode = 9; }) &&
           VoiceSeed(folder, "long-packet", 0.02, false, [](VoiceData& v) {
               // One packet of 2500 bytes: the frame, then bytes the decoder never gets.
               uint8_t* grown = static_cast<uint8_t*>(GetHeap().Alloc(2500));
               for (int i = 0; i < 2500; ++i)
                   grown[i] = i < v.mAllPacketsSize ? v.mpPacketBuffer[i] : uint8_t(i * 37);
               GetHeap().Free(v.mpPacketBuffer);
               v.mpPacketBuffer = grown;
               v.mAllPacketsSize = 2500;
           });
}

bool AudSeeds(streamtest::ScratchFolder& folder)
{
    const tone::Bytes ogg = tone::Ogg(tone::Sine(440, 0.5, 0.02, 8000, 1), 1, 8000);
    AudioData header;
    header.mFilename = String("source.wav");
    header.mLength = 0.02f;
    header.mChannels = 1;
    header.mBitsPerSample = 16;
    header.mSamplesPerSec = 8000;
    header.mAvgBytesPerSec = 16000;
    header.mBlockAlign = 2;
    header.mFormatTag = 1;
    const Bytes file = WriteStream(folder, "seed.aud", [&](MetaStream& out) {
        Put(out, header);
        out.WriteData(ogg.data(), int(ogg.size()));
    });
    if (file.empty() || !Save("aud_header", "header-and-ogg", file))
        return false;
    // The two words after the format that readers skip, not zero.
    Bytes words = file;
    const size_t end = file.size() - ogg.size();
    for (size_t i = end - 8; i < end; ++i)
        words[i] = uint8_t(0xA0 + i);
    return Save("aud_header", "trailing-words", words);
}

// The encoder's inputs, as its tests make them but a few hundredths of a second long, each behind
// the byte that picks the harness's options (0: none; 3: downmix and resample to 48000 Hz).
bool EncoderSeeds()
{
    const auto framed = [](uint8_t options, const tone::Bytes& file) { return Framed({options}, file); };
    enctest::WavLayout mono8, stereo, list, fmt20;
    mono8.bits = 8;
    mono8.rate = 8000;
    stereo.channels = 2;
    stereo.rate = 8000;
    list.rate = 8000;
    list.beforeData = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    fmt20.rate = 8000;
    fmt20.fmtLength = 20;
    const std::vector<int16_t> pcm = tone::Sine(440, 0.5, 0.02, 8000, 2);
    return Save("encoder_input", "wav-8bit-mono", framed(0, enctest::SineWav(440, 0.5, 0.02, mono8))) &&
           Save("encoder_input", "wav-stereo-downmix-resample", framed(3, enctest::SineWav(440, 0.5, 0.02, stereo))) &&
           Save("encoder_input", "wav-odd-list", framed(0, enctest::SineWav(440, 0.5, 0.02, list))) &&
           Save("encoder_input", "wav-fmt20", framed(0, enctest::SineWav(440, 0.5, 0.02, fmt20))) &&
           Save("encoder_input", "aiff", framed(0, tone::Aiff(pcm, 2, 8000))) &&
           Save("encoder_input", "aifc", framed(0, tone::Aiff(pcm, 2, 8000, 16, "NONE"))) &&
           Save("encoder_input", "wav-piped", framed(0, PipedWav(tone::Wav(pcm, 2, 8000)))) &&
           Save("encoder_input", "wav-rf64", framed(0, Rf64Wav(tone::Wav(pcm, 2, 8000))));
}

} // namespace fuzzseeds
