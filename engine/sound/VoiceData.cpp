/*
 * Holds a voice clip's packet table and turns ranges of time or samples into PCM by decoding
 * packets read from the clip's file. Serialization loads and checks the members and keeps a file
 * open; OpenDecoder prepares a caller's decoder, and Read finds the packets a range touches. Whole
 * packets go straight to the output, partly used ones through a cache shared by the clips. The
 * voice-data lock guards clips, cache and cipher state, and is taken again in nested calls, so it
 * must be recursive. For writing, Encrypt fills a packet buffer in memory and the header rewrite
 * puts it into the file.
 */
#include "sound/VoiceData.h"

#include "sound/SoundFileHeader.h"
#include "sound/SoundLocks.h"
#include "sound/SoundMeta.h"
#include "sound/SpeexCodec.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/Blowfish.h"
#include "meta/CipherKeySetting.h"
#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// What the voice-data lock guards besides the clips: the packet last decoded for a read that
// took only part of it, and one packet's bytes with the cipher that opens them.
struct VoiceScratch {
    int16_t mCache[VoiceData::kPacketCacheSamples] = {};
    // The cache is valid only for this clip and mCacheIndex together; a null owner means it holds
    // nothing usable.
    const VoiceData* mpCacheOwner = nullptr;
    int32_t mCacheIndex = -1;
    uint8_t mPacket[SpeexDecoder::kMaxPacketBytes] = {};
    Blowfish mCipher;
    // The state as the cipher key setting keys it, and the key it was keyed with.
    Blowfish mKeyed;
    uint8_t mKey[CipherKeySetting::kMaxKeyLength] = {};
    uint32_t mKeyLength = 0;
};

VoiceScratch& Scratch()
{
    // Never deleted, so a clip destroyed while the program exits can still reach it.
    static VoiceScratch* scratch = new VoiceScratch;
    return *scratch;
}

// Every packet is opened or closed by a freshly keyed state. Keying costs as much as decoding
// several packets, so the state keyed once is copied, and keyed again when the key setting changes.
void CipherPacket(uint8_t* bytes, int32_t size, bool encipher)
{
    VoiceScratch& scratch = Scratch();
    const uint8_t* key = CipherKeySetting::GetKey();
    const uint32_t keyLength = CipherKeySetting::GetKeyLength();
    if (keyLength != scratch.mKeyLength || std::memcmp(key, scratch.mKey, keyLength) != 0) {
        scratch.mKeyed.InitDefaultKey();
        std::memcpy(scratch.mKey, key, keyLength);
        scratch.mKeyLength = keyLength;
    }
    Blowfish& cipher = scratch.mCipher;
    cipher = scratch.mKeyed;
    // The cipher works on 8-byte blocks, so the tail stays plain: of a 20-byte packet 16 bytes are
    // ciphered and 4 are left as they are.
    const uint32_t length = uint32_t(size - size % 8);
    if (encipher)
        cipher.EncryptBuffer(bytes, length);
    else
        cipher.DecryptBuffer(bytes, length);
}

// Serializes the members alone, as the callback for SoundFileHeader::Write. The clip's own
// MetaOperation_Serialize would also append the packet buffer, which Write is handed separately.
bool WriteMembers(void* object, MetaStream& stream)
{
    return Meta::MetaOperation_SerializeDefault(object, GetMetaClassDescription<VoiceData>(), nullptr, &stream) !=
           eMetaOp_Fail;
}

} // namespace

// The copy gets its own packet buffer but neither the open file nor the read-ahead; its
// OpenDecoder opens the file again by name.
VoiceData::VoiceData(const VoiceData& other)
    : mbEncrypted(other.mbEncrypted), mLength(other.mLength), mAllPacketsSize(other.mAllPacketsSize),
      mPacketSamples(other.mPacketSamples), mSampleRate(other.mSampleRate), mMode(other.mMode),
      mPacketPositions(other.mPacketPositions), mFileName(other.mFileName), mHeaderLength(other.mHeaderLength)
{
    if (other.mpPacketBuffer != nullptr && other.mAllPacketsSize > 0) {
        mpPacketBuffer = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(other.mAllPacketsSize)));
        if (mpPacketBuffer != nullptr)
            std::memcpy(mpPacketBuffer, other.mpPacketBuffer, size_t(other.mAllPacketsSize));
    }
}

VoiceData::~VoiceData()
{
    os::CriticalSectionLock lock(SoundLocks::VoiceDecoder());
    CloseFile();
    GetHeap().Free(mpPacketBuffer);
    mpPacketBuffer = nullptr;
    GetHeap().Free(mpReadAhead);
    // A later clip at this address must not find this one's samples.
    if (Scratch().mpCacheOwner == this)
        Scratch().mpCacheOwner = nullptr;
}

void VoiceData::CloseFile()
{
    FileSysBase::CloseAnyFile(mpFile);
    mpFile = nullptr;
    // The read-ahead describes the closed file, so its window is emptied; the memory is kept for
    // the next file.
    mReadAheadLength = 0;
}

// Copies count bytes from absolute file offset at, served from a read-ahead window so that
// neighbouring packets share one file read. The window is refilled from at whenever the request is
// not wholly inside it: with bytes 1000 to 1999 held, 50 bytes at 1960 cause a new read starting
// at 1960.
bool VoiceData::ReadPacketBytes(int32_t at, uint8_t* out, int32_t count)
{
    if (count <= 0)
        return count == 0;
    if (at < mReadAheadStart || at + count > mReadAheadStart + mReadAheadLength) {
        if (mpReadAhead == nullptr)
            mpReadAhead = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(kReadAheadBytes)));
        // The window stops at the end of the packets; a request that reaches past it, or is larger
        // than the window, fails.
        const int32_t end = mHeaderLength + mAllPacketsSize;
        const int32_t length = std::min(kReadAheadBytes, end - at);
        if (mpReadAhead == nullptr || length < count)
            return false;
        // Emptied before the buffer is overwritten, so a failed read cannot leave old bounds over
        // new bytes.
        mReadAheadLength = 0;
        // The file's lock keeps the seek and the read together, so no other user of the lock can
        // move the position between them.
        mpFile->Lock();
        const bool read = mpFile->Seek(at, FileInterface::kSeekSet) == at && mpFile->Read(mpReadAhead, length) == length;
        mpFile->Unlock();
        if (!read)
            return false;
        mReadAheadStart = at;
        mReadAheadLength = length;
    }
    std::memcpy(out, mpReadAhead + (at - mReadAheadStart), size_t(count));
    return true;
}

int32_t VoiceData::GetPacketSize(int32_t index) const
{
    if (index < 0 || index >= GetPacketCount())
        return 0;
    // A packet ends where the next begins, the last one at mAllPacketsSize. Positions 0, 20 and 58
    // with 100 bytes in all give sizes 20, 38 and 42.
    const int32_t end = index + 1 < GetPacketCount() ? mPacketPositions[index + 1] : mAllPacketsSize;
    return end - mPacketPositions[index];
}

bool VoiceData::OpenDecoder(SpeexDecoder& decoder)
{
    os::CriticalSectionLock lock(SoundLocks::VoiceDecoder());
    int32_t frameSize = 0;
    if (!decoder.Open(mMode, mSampleRate, frameSize)) {
        ConsoleLine(0, nullptr) << "Cannot open a decoder for \"" << mFileName << "\" (mode " << mMode << ", "
                                << mSampleRate << " Hz)";
        return false;
    }
    // The library's frame size replaces the one from the file. Samples cached under another packet
    // size no longer match their index, so this clip's cache is dropped.
    if (mPacketSamples != frameSize && Scratch().mpCacheOwner == this)
        Scratch().mpCacheOwner = nullptr;
    mPacketSamples = frameSize;
    // No file is open after a copy or a header rewrite. A failed open does not fail the decoder:
    // DecodePacket then reports it and delivers silence.
    if (mpFile == nullptr) {
        if (FileSysBase* fs = FileSysBase::Get())
            mpFile = fs->OpenByMode(mFileName.FileName(), "rb");
    }
    return true;
}

// Decodes one packet into out, which needs room for a whole packet, and returns the packet's size
// in bytes. It does not reset the decoder; the callers do that when the packet does not follow the
// last one.
int32_t VoiceData::DecodePacket(SpeexDecoder& decoder, int32_t index, int16_t* out)
{
    os::CriticalSectionLock lock(SoundLocks::VoiceDecoder());
    const int32_t samples = std::clamp(mPacketSamples, 0, kPacketCacheSamples);
    bool decoded = false;
    if (decoder.IsOpen() && index >= 0 && index < GetPacketCount() && mpFile != nullptr) {
        const int32_t size = GetPacketSize(index);
        const int32_t bytes = std::min(size, SpeexDecoder::kMaxPacketBytes);
        uint8_t* packet = Scratch().mPacket;
        if (ReadPacketBytes(mHeaderLength + mPacketPositions[index], packet, bytes)) {
            // Only packets whose index is a multiple of kCipherInterval are enciphered, and those
            // of 8 bytes or fewer never are. EncipherPacketBuffer applies the same two tests, and
            // they must stay alike.
            if (mbEncrypted && index % kCipherInterval == 0 && size > 8)
                CipherPacket(packet, bytes, false);
            decoded = decoder.Decode(packet, bytes, out);
        }
    }
    // A failure yields a silent packet of the usual size, so the timing of what follows holds.
    if (!decoded) {
        ConsoleLine(0, nullptr) << "Failed to decode " << mFileName;
        std::memset(out, 0, size_t(samples) * 2);
    }
    return samples * 2;
}

// Returns the whole packet from the shared cache, decoding it if it is not there. The pointer is
// good only under the voice-data lock and until the next packet is cached. On a hit
// lastDecodedPacket stays unchanged, because the decoder's state has not moved.
const int16_t* VoiceData::ObtainInCache(SpeexDecoder& decoder, int32_t& lastDecodedPacket, int32_t index)
{
    VoiceScratch& scratch = Scratch();
    if (scratch.mpCacheOwner == this && scratch.mCacheIndex == index)
        return scratch.mCache;
    // The decoder continues only if this packet follows its last one and the cache still belongs
    // to this clip; otherwise its history is forgotten first.
    if (!(scratch.mpCacheOwner == this && index == lastDecodedPacket + 1))
        decoder.Reset();
    DecodePacket(decoder, index, scratch.mCache);
    scratch.mpCacheOwner = this;
    scratch.mCacheIndex = index;
    lastDecodedPacket = index;
    return scratch.mCache;
}

int32_t VoiceData::Read(SpeexDecoder& decoder, int32_t& lastDecodedPacket, float start, float duration, int16_t* out,
                        uint32_t outBytes)
{
    const double rate = double(mSampleRate);
    const double first = rate * double(start);
    const double end = rate * (double(start) + double(duration));
    // Times that name no sample of any clip read as silence.
    if (!(first >= 0.0 && end < 9.0e18)) {
        if (out != nullptr)
            std::memset(out, 0, outBytes & ~1u);
        return 0;
    }
    // At 8000 Hz, a start of 0.5 and a duration of 0.25 give samples 4000 to 6000, the end
    // excluded.
    return ReadSamples(decoder, lastDecodedPacket, int64_t(first), int64_t(end), out, outBytes);
}

// Walks the packets from the one holding first to the one holding end. With 160-sample packets,
// 200 to 500 touches packets 1 to 3: 120 samples of packet 1 from offset 40, all 160 of packet 2
// decoded directly into out, and 20 of packet 3, 300 in all. What remains of the output is
// silence, and the result is always 0.
int32_t VoiceData::ReadSamples(SpeexDecoder& decoder, int32_t& lastDecodedPacket, int64_t first, int64_t end,
                               int16_t* out, uint32_t outBytes)
{
    if (out == nullptr)
        return 0;
    os::CriticalSectionLock lock(SoundLocks::VoiceDecoder());
    const int64_t capacity = outBytes / 2;
    int64_t written = 0;
    const int32_t count = GetPacketCount();
    const int64_t m = mPacketSamples;
    if (count > 0 && m > 0 && m <= kPacketCacheSamples && first >= 0 && end > first) {
        // Clamped to the last packet, so a start past the end still enters the loop and is caught
        // by the check there.
        const int64_t firstPacket = std::min<int64_t>(first / m, count - 1);
        const int64_t lastPacket = std::min<int64_t>(end / m, count - 1);
        for (int64_t p = firstPacket; p <= lastPacket && written < capacity; ++p) {
            const int64_t t = p * m;
            const int64_t room = capacity - written;
            // True for packets after the one holding first; the first packet, even when taken from
            // its very beginning, goes through the cache below.
            if (first < t) {
                if (t + m >= end || room < m) {
                    // The range (or the output) ends inside this packet.
                    const int64_t take = std::min(end - t, room);
                    if (take > 0) {
                        std::memcpy(out + written, ObtainInCache(decoder, lastDecodedPacket, int32_t(p)),
                                    size_t(take) * 2);
                        written += take;
                    }
                    break;
                }
                // A direct decode bypasses the cache, so the decoder's continuity is kept here
                // through lastDecodedPacket alone.
                if (p != lastDecodedPacket + 1)
                    decoder.Reset();
                DecodePacket(decoder, int32_t(p), out + written);
                lastDecodedPacket = int32_t(p);
                written += m;
            } else {
                if (t + m <= first)
                    break;  // the range starts past the clip's end
                const int64_t take = std::min(t + m - first, room);
                const int16_t* cached = ObtainInCache(decoder, lastDecodedPacket, int32_t(p));
                std::memcpy(out + written, cached + (first - t), size_t(take) * 2);
                written += take;
            }
        }
    }
    std::memset(out + written, 0, size_t(capacity - written) * 2);
    return 0;
}

// Reads the plain packets from the file into the packet buffer and enciphers them there. The file
// itself changes only when MetaOperation_RewriteHeader runs.
void VoiceData::Encrypt()
{
    os::CriticalSectionLock lock(SoundLocks::VoiceDecoder());
    if (mbEncrypted)
        return;
    ConsoleLine(0, nullptr) << "Encrypting \"" << mFileName << "\"";
    std::vector<uint8_t> packets;
    // Checked before the old buffer is freed, so a short or unreadable file leaves the clip
    // untouched.
    if (!SoundFileHeader::ReadTail(mFileName.FileName(), mHeaderLength, packets) ||
        packets.size() < size_t(mAllPacketsSize)) {
        ConsoleLine(0, nullptr) << "Cannot read the packets of \"" << mFileName << "\"; it stays as it is";
        return;
    }
    GetHeap().Free(mpPacketBuffer);
    mpPacketBuffer = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(std::max(mAllPacketsSize, 1))));
    if (mpPacketBuffer == nullptr)
        return;
    std::memcpy(mpPacketBuffer, packets.data(), size_t(mAllPacketsSize));
    EncipherPacketBuffer();
    mbEncrypted = true;
}

void VoiceData::EncipherPacketBuffer()
{
    os::CriticalSectionLock lock(SoundLocks::VoiceDecoder());
    if (mpPacketBuffer == nullptr)
        return;
    for (int32_t i = 0; i < GetPacketCount(); i += kCipherInterval) {
        const int32_t at = mPacketPositions[i];
        const int32_t size = GetPacketSize(i);
        // Written as a subtraction so that a large position cannot overflow the sum at + size.
        if (size > 8 && at >= 0 && at <= mAllPacketsSize - size)
            CipherPacket(mpPacketBuffer + at, size, true);
    }
}

// Checks the members just read before they are used as offsets and sizes. It must run while the
// stream stands at the first packet byte, since the packets are measured against what remains of
// the stream.
bool VoiceData::CheckLayout(MetaStream& stream)
{
    const char* fault = nullptr;
    if (mMode < 0 || mMode >= SpeexDecoder::kModeCount)
        fault = "the voice clip names no Speex mode";
    else if (mSampleRate <= 0 || mPacketSamples <= 0)
        fault = "the voice clip's rate or packet size is not positive";
    else if (!std::isfinite(mLength) || mLength < 0.0f)
        fault = "the voice clip's length is not a length";
    else if (mAllPacketsSize < 0 || mAllPacketsSize > stream.GetRemainingBytes())
        fault = "the voice clip's packets reach past the end of the file";
    for (int32_t i = 0; fault == nullptr && i < GetPacketCount(); ++i) {
        const int32_t position = mPacketPositions[i];
        // Equal positions pass and mean an empty packet. Rising positions that end within
        // mAllPacketsSize are what keeps GetPacketSize from going negative.
        if (position < (i > 0 ? mPacketPositions[i - 1] : 0))
            fault = "the voice clip's packet positions fall";
        else if (position > mAllPacketsSize)
            fault = "a packet of the voice clip starts past its packets";
    }
    if (fault == nullptr)
        return true;
    stream.MarkUnusable(fault);
    return false;
}

int VoiceData::MetaOperation_SetHandleObjectInfo(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                 void* userData)
{
    os::CriticalSectionLock lock(SoundLocks::VoiceDecoder());
    static_cast<VoiceData*>(object)->mpHandleObjectInfo = static_cast<HandleObjectInfo*>(userData);
    return eMetaOp_Succeed;
}

int VoiceData::MetaOperation_GetLength(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (userData == nullptr)
        return eMetaOp_Fail;
    os::CriticalSectionLock lock(SoundLocks::VoiceDecoder());
    *static_cast<float*>(userData) = static_cast<VoiceData*>(object)->mLength;
    return eMetaOp_Succeed;
}

int VoiceData::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData)
{
    auto* voice = static_cast<VoiceData*>(object);
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    os::CriticalSectionLock lock(SoundLocks::VoiceDecoder());
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    // The members come first in both directions; the packets follow them as raw bytes outside the
    // meta description.
    if (!SoundFileHeader::SerializeMembers(object, type, member, stream, "a voice clip"))
        return eMetaOp_Fail;
    if (!reading) {
        if (voice->mpPacketBuffer != nullptr && voice->mAllPacketsSize > 0 &&
            stream.WriteData(voice->mpPacketBuffer, voice->mAllPacketsSize) != voice->mAllPacketsSize)
            return eMetaOp_Fail;
        return eMetaOp_Succeed;
    }
    voice->mFileName = stream.GetFileName();
    // Packet positions count from here, so this offset is added to them on each file read.
    voice->mHeaderLength = stream.GetDataOffset();
    if (!voice->CheckLayout(stream))
        return eMetaOp_Fail;
    // A clip loaded a second time lets go of its former file and read-ahead before taking the new
    // one.
    voice->CloseFile();
    // The clip keeps its own clone, as the packets are read later, when decoding asks for them.
    if (FileInterface* file = stream.GetFileInterface())
        voice->mpFile = file->Clone();
    return eMetaOp_Succeed;
}

int VoiceData::MetaOperation_RewriteHeader(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    auto* voice = static_cast<VoiceData*>(object);
    os::CriticalSectionLock lock(SoundLocks::VoiceDecoder());
    // Enciphered packets made by Encrypt replace the ones in the file.
    std::vector<uint8_t> saved;
    const uint8_t* data = voice->mpPacketBuffer;
    int32_t size = voice->mAllPacketsSize;
    // Without a buffer in memory the file's present packets are read first and written back behind
    // the new header.
    if (data == nullptr) {
        if (!SoundFileHeader::ReadTail(voice->mFileName, voice->mHeaderLength, saved))
            return eMetaOp_Fail;
        data = saved.data();
        size = int32_t(saved.size());
    }
    // The open clip file would hold the old file's place.
    voice->CloseFile();
    int32_t headerLength = 0;
    if (!SoundFileHeader::Write(voice->mFileName, &WriteMembers, voice, data, size, headerLength))
        return eMetaOp_Fail;
    // The new header may differ in length, which moves the packets; the next OpenDecoder opens the
    // rewritten file.
    voice->mHeaderLength = headerLength;
    return eMetaOp_Succeed;
}
