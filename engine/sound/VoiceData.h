#pragma once
// A voice clip ("vox"): a serialized header (whether every 64th packet is enciphered, the length,
// the bytes of all packets, the samples of one packet, the rate, the Speex mode and where each
// packet starts) followed directly by the packets of a mono Speex clip. A clip keeps its file
// open and decodes packets on demand, from the sound layer's mixing thread too; everything that
// touches its file, a decoder or the one-packet cache holds the voice-data lock.
//
// A header whose packets could not be found (positions that fall or point past the data, a mode
// the library does not have, a rate or packet size that is not positive) is refused at load.

#include "foundation/DArray.h"
#include "foundation/String.h"

#include <cstdint>

class FileInterface;
class HandleObjectInfo;
class MetaClassDescription;
class MetaStream;
class SpeexDecoder;
struct MetaMemberDescription;

class VoiceData {
public:
    // Packets 0, 64, 128 ... are enciphered (those of more than 8 bytes).
    static constexpr int32_t kCipherInterval = 64;
    // The shared packet cache holds one packet of up to this many samples.
    static constexpr int32_t kPacketCacheSamples = 1024;

    VoiceData() = default;
    // A copy has its own positions and packet buffer and opens the file again when it decodes.
    VoiceData(const VoiceData& other);
    VoiceData& operator=(const VoiceData&) = delete;
    virtual ~VoiceData();

    // Opens the decoder for the clip's mode and rate (mPacketSamples becomes its frame size) and,
    // when the clip has no file open yet, opens its file by name. False with a console line when
    // the decoder cannot be had.
    bool OpenDecoder(SpeexDecoder& decoder);
    // Decodes packet index into out (mPacketSamples samples); the bytes written. A packet that
    // cannot be read or decoded gives silence and "Failed to decode <name>".
    int32_t DecodePacket(SpeexDecoder& decoder, int32_t index, int16_t* out);
    // Fills outBytes of out with the clip's samples from start for duration seconds, silence
    // past the clip's end; lastDecodedPacket is the decoder's position, kept by its owner.
    int32_t Read(SpeexDecoder& decoder, int32_t& lastDecodedPacket, float start, float duration, int16_t* out,
                 uint32_t outBytes);
    // The same for the samples [first, end), as the sound layer's byte positions give them.
    int32_t ReadSamples(SpeexDecoder& decoder, int32_t& lastDecodedPacket, int64_t first, int64_t end, int16_t* out,
                        uint32_t outBytes);
    // Tool operation: reads the packets and enciphers every 64th; written with the next write of
    // the clip. Does nothing for a clip already enciphered.
    void Encrypt();
    // Enciphers every 64th packet of the packet buffer (those of more than 8 bytes).
    void EncipherPacketBuffer();

    int32_t GetPacketCount() const { return mPacketPositions.mSize; }
    // Bytes of packet index (to the next packet's start, the last one to mAllPacketsSize).
    int32_t GetPacketSize(int32_t index) const;

    // Type operations 0, 11, 20 and 29.
    static int MetaOperation_SetHandleObjectInfo(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                                 void* userData);
    static int MetaOperation_GetLength(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_RewriteHeader(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                           void* userData);

    bool mbEncrypted = false;
    float mLength = 0.0f;
    // All packets in memory: only while enciphering and writing.
    uint8_t* mpPacketBuffer = nullptr;
    int32_t mAllPacketsSize = 0;
    int32_t mPacketSamples = 0;
    int32_t mSampleRate = 0;
    int32_t mMode = 0;
    DArray<int32_t> mPacketPositions;
    HandleObjectInfo* mpHandleObjectInfo = nullptr;
    FileInterface* mpFile = nullptr;
    String mFileName;
    // Where the first packet byte lies in the file.
    int32_t mHeaderLength = 0;

private:
    // Playback asks for packets in order: they are read from the file a few kilobytes at a time.
    static constexpr int32_t kReadAheadBytes = 4096;
    bool ReadPacketBytes(int32_t at, uint8_t* out, int32_t count);

    const int16_t* ObtainInCache(SpeexDecoder& decoder, int32_t& lastDecodedPacket, int32_t index);
    bool CheckLayout(MetaStream& stream);
    void CloseFile();

    uint8_t* mpReadAhead = nullptr;
    int32_t mReadAheadStart = 0;  // the file offset of its first byte
    int32_t mReadAheadLength = 0;
};
