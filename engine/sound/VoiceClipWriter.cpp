/*
 * Turns PCM into a voice clip in memory and writes such a clip through the meta system.
 * EncodeVoiceClip must run first, since WriteVoiceClip serializes the members and packet buffer it
 * filled.
 */
#include "sound/VoiceClipWriter.h"

#include "sound/SoundMeta.h"
#include "sound/SpeexCodec.h"
#include "sound/VoiceData.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

bool EncodeVoiceClip(const int16_t* pcm, size_t samples, const VoiceClipOptions& options, VoiceData& clip)
{
    SpeexEncoder encoder;
    int32_t frameSize = 0;
    // The frame has to fit the packet cache, because VoiceData::ReadSamples gives only silence for
    // larger packets.
    if (!encoder.Open(options.mMode, options.mSampleRate, options.mQuality, frameSize) ||
        frameSize > VoiceData::kPacketCacheSamples)
        return false;
    std::vector<uint8_t> packets;
    clip.mPacketPositions.Clear();
    std::vector<int16_t> frame(size_t(frameSize), 0);
    // With 160-sample frames, 8100 samples make 51 packets: the last takes 100 samples and 60
    // zeros.
    for (size_t at = 0; at < samples; at += size_t(frameSize)) {
        const size_t take = std::min(size_t(frameSize), samples - at);
        std::fill(frame.begin(), frame.end(), int16_t(0));
        std::memcpy(frame.data(), pcm + at, take * 2);
        uint8_t packet[SpeexDecoder::kMaxPacketBytes];
        const int32_t size = encoder.Encode(frame.data(), packet, int32_t(sizeof(packet)));
        // The position is the byte count before this packet is appended, so the first is 0.
        if (size < 0 || !clip.mPacketPositions.Add(int32_t(packets.size())))
            return false;
        packets.insert(packets.end(), packet, packet + size);
    }
    GetHeap().Free(clip.mpPacketBuffer);
    // At least one byte is asked for, so a clip without samples still gets a buffer and null means
    // only that memory ran out.
    clip.mpPacketBuffer = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(std::max<size_t>(packets.size(), 1))));
    if (clip.mpPacketBuffer == nullptr)
        return false;
    std::memcpy(clip.mpPacketBuffer, packets.data(), packets.size());
    clip.mAllPacketsSize = int32_t(packets.size());
    clip.mPacketSamples = frameSize;
    clip.mSampleRate = options.mSampleRate;
    clip.mMode = options.mMode;
    // Taken from the real sample count, so the padding does not lengthen the clip.
    clip.mLength = float(double(samples) / double(options.mSampleRate));
    clip.mbEncrypted = false;
    // Enciphering comes last because EncipherPacketBuffer relies on the buffer, the positions and
    // mAllPacketsSize set above.
    if (options.mbEncrypted) {
        clip.EncipherPacketBuffer();
        clip.mbEncrypted = true;
    }
    return true;
}

bool WriteVoiceClip(const String& path, VoiceData& clip)
{
    MetaStream stream;
    bool ok = stream.Open(path, MetaStream::eMode_Write);
    ok = ok && Meta::PerformOperation(&clip, GetMetaClassDescription<VoiceData>(), nullptr, eMetaOp_Serialize,
                                      &stream) != eMetaOp_Fail;
    // A clip its serializer refused is not written at all.
    if (ok)
        ok = stream.Close();
    else
        stream.Discard();
    if (!ok)
        ConsoleLine(0, nullptr) << "The voice clip \"" << path << "\" was not written";
    return ok;
}
