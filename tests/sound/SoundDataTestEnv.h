#pragma once
// The audio system as SoundTest sets it up, plus every type described and an object cache, with
// helpers that write the test's sound files into the game's folder with the engine's own writers:
// voice clips through the Speex encoder, audio files as a header followed by Ogg Vorbis data.

#include "SoundTestEnv.h"

#include "sound/AudioData.h"
#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundDataImpl.h"
#include "sound/SoundMeta.h"
#include "sound/SpeexCodec.h"
#include "sound/VoiceClipWriter.h"
#include "sound/VoiceData.h"

#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace soundtest {

// A clip as written, with its packets as they were before any enciphering.
struct Clip {
    std::vector<int16_t> mPcm;
    std::vector<std::vector<uint8_t>> mPackets;
    int32_t mFrameSize = 0;
};

struct VoiceDataDelete {
    void operator()(VoiceData* voice) const { GetMetaClassDescription<VoiceData>()->Delete(voice); }
};
using VoicePtr = std::unique_ptr<VoiceData, VoiceDataDelete>;

inline std::string GamePath(const std::string& name) { return "c:\\game\\" + name; }

// The host bytes of a file in a test folder.
inline std::vector<uint8_t> HostBytes(const TempFolder& folder, const std::string& name)
{
    std::ifstream in(folder / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The root mean square of the left channel of interleaved stereo over [fromFrame, toFrame).
inline double Rms(const std::vector<int16_t>& stereo, size_t fromFrame, size_t toFrame)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = fromFrame; i < toFrame && 2 * i < stereo.size(); ++i, ++n)
        sum += double(stereo[2 * i]) * stereo[2 * i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// What a sound's channel is set to: its group's name ("" without one), volume (-1 without a
// channel) and pause.
inline std::string GroupOf(const ::Sound& sound)
{
    audio::ChannelGroup* group = nullptr;
    sound.mChannel.GetChannelGroup(&group);
    return group != nullptr ? group->GetName() : "";
}
inline float VolumeOf(const ::Sound& sound)
{
    float volume = -1.0f;
    sound.mChannel.GetVolume(&volume);
    return volume;
}
inline bool IsPaused(const ::Sound& sound)
{
    bool paused = false;
    sound.mChannel.GetPaused(&paused);
    return paused;
}

// The clip's packets decoded in order from firstPacket by a fresh decoder.
inline std::vector<int16_t> DecodeFrom(const Clip& clip, size_t firstPacket, int32_t mode = 0, int32_t rate = 8000)
{
    SpeexDecoder decoder;
    int32_t frame = 0;
    std::vector<int16_t> out;
    if (!decoder.Open(mode, rate, frame))
        return out;
    for (size_t p = firstPacket; p < clip.mPackets.size(); ++p) {
        std::vector<int16_t> samples(static_cast<size_t>(frame));
        decoder.Decode(clip.mPackets[p].data(), int32_t(clip.mPackets[p].size()), samples.data());
        out.insert(out.end(), samples.begin(), samples.end());
    }
    return out;
}

class SoundDataTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        Meta::InitializeTypes();
    }
    void TearDown() override
    {
        // Clips keep their files open: they go while the folder is still there.
        mHandles.clear();
        mCache.PurgeAll();
        HandleObjectInfo::FreeUnreferencedEntries();
        SoundTest::TearDown();
    }

    // A tone clip of the given length written as name (narrowband, 8000 Hz unless options say).
    Clip WriteClip(const std::string& name, double seconds, VoiceClipOptions options = VoiceClipOptions(),
                   double hz = 440.0)
    {
        Clip clip;
        clip.mPcm = tone::Sine(hz, 0.5, seconds, options.mSampleRate, 1);
        VoiceData voice;
        const bool encrypted = options.mbEncrypted;
        options.mbEncrypted = false;
        EXPECT_TRUE(EncodeVoiceClip(clip.mPcm.data(), clip.mPcm.size(), options, voice));
        clip.mFrameSize = voice.mPacketSamples;
        for (int32_t i = 0; i < voice.GetPacketCount(); ++i) {
            const uint8_t* at = voice.mpPacketBuffer + voice.mPacketPositions[i];
            clip.mPackets.emplace_back(at, at + voice.GetPacketSize(i));
        }
        if (encrypted) {
            voice.EncipherPacketBuffer();
            voice.mbEncrypted = true;
        }
        EXPECT_TRUE(WriteVoiceClip(String(GamePath(name).c_str()), voice)) << name;
        return clip;
    }

    // A clip whose header the test sets itself: packets as given, members from the callback.
    template <class Edit>
    void WriteRawClip(const std::string& name, const std::vector<std::vector<uint8_t>>& packets, Edit edit)
    {
        VoiceData voice;
        std::vector<uint8_t> all;
        for (const auto& packet : packets) {
            voice.mPacketPositions.Add(int32_t(all.size()));
            all.insert(all.end(), packet.begin(), packet.end());
        }
        voice.mpPacketBuffer = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(all.size() + 1)));
        std::copy(all.begin(), all.end(), voice.mpPacketBuffer);
        voice.mAllPacketsSize = int32_t(all.size());
        voice.mPacketSamples = 160;
        voice.mSampleRate = 8000;
        voice.mLength = float(packets.size()) * 0.02f;
        edit(voice);
        EXPECT_TRUE(WriteVoiceClip(String(GamePath(name).c_str()), voice)) << name;
    }

    // An audio file: the header names source, then the Ogg data of the PCM.
    std::vector<uint8_t> WriteAud(const std::string& name, const std::string& source, const std::vector<int16_t>& pcm,
                                  int rate)
    {
        const std::vector<uint8_t> ogg = tone::Ogg(pcm, 1, rate);
        AudioData header;
        header.mFilename = String(source.c_str());
        header.mLength = float(double(pcm.size()) / rate);
        header.mChannels = 1;
        header.mBitsPerSample = 16;
        header.mSamplesPerSec = uint32_t(rate);
        header.mAvgBytesPerSec = uint32_t(rate * 2);
        header.mBlockAlign = 2;
        header.mFormatTag = 1;
        MetaStream stream;
        EXPECT_TRUE(stream.Open(String(GamePath(name).c_str()), MetaStream::eMode_Write));
        EXPECT_NE(Meta::PerformOperation(&header, GetMetaClassDescription<AudioData>(), nullptr, eMetaOp_Serialize,
                                         &stream),
                  eMetaOp_Fail);
        stream.WriteData(ogg.data(), int(ogg.size()));
        EXPECT_TRUE(stream.Close());
        return ogg;
    }

    void WriteWav(const std::string& name, double seconds, int rate = 22050)
    {
        const tone::Bytes bytes = tone::Wav(tone::Sine(880, 0.5, seconds, rate, 1), 1, rate);
        mFolder.Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    // Plays the two sounds a second apart, then checks the capture: each is heard from 0.05 s to
    // heardUntil seconds after its start and is silent from 0.6 s until the next one.
    void ExpectPlayedOnceEachASecondApart(audio::Sound* first, audio::Sound* second, double heardUntil)
    {
        for (audio::Sound* sound : {first, second}) {
            Play(sound);
            for (int frame = 0; frame < 10; ++frame)
                UpdateAudio(0.1f);
        }
        const std::vector<int16_t> mix = FinishCapture();
        for (size_t start : {size_t(0), size_t(44100)}) {
            EXPECT_GT(Rms(mix, start + 2205, start + size_t(heardUntil * 44100)), 0.25 * 32767 * 0.5) << start;
            EXPECT_LT(Rms(mix, start + 26460, start + 44100), 50.0) << start;
        }
    }

    // The sound data of a name through the object cache (null when it does not load).
    SoundData* Load(const std::string& name)
    {
        mHandles.emplace_back();
        mHandles.back().SetObjectByName(String(name.c_str()));
        return mHandles.back().GetObject();
    }

    static VoicePtr LoadVoice(const std::string& name) { return VoicePtr(SoundMeta::LoadVoiceData(String(name.c_str()))); }

    ObjCacheMgr mCache;
    std::vector<Handle<SoundData>> mHandles;
};

} // namespace soundtest
