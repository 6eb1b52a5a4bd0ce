/*
 * Reads and writes the header in front of an audio file's Ogg data, and can replace that header
 * while keeping the data behind it. Serializing takes the members first and then a fixed block of
 * wave format. A rewrite holds the old data in memory and writes the new header through the same
 * serialize operation, so both paths share one layout. Each path leaves the object knowing its
 * file and where the data begins.
 */
#include "sound/AudioData.h"

#include "sound/SoundFileHeader.h"
#include "sound/SoundMeta.h"

#include "foundation/ByteOrder.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileInterface.h"

#include <vector>

namespace {

// After the members: channels, bits, rate, bytes per second, block align, format tag, then two
// words written as 0 and skipped when read.
constexpr int kFormatBytes = 2 + 2 + 4 + 4 + 2 + 2 + 4 + 4;

bool SerializeFormat(AudioData& audio, MetaStream& stream)
{
    // Zeroed because the write path fills only the first 16 of the 24 bytes; the rest must go out
    // as 0.
    uint8_t bytes[kFormatBytes] = {};
    if (stream.GetMode() == MetaStream::eMode_Read) {
        if (stream.ReadData(bytes, kFormatBytes) != kFormatBytes)
            return false;
        audio.mChannels = LoadU16LE(bytes);
        audio.mBitsPerSample = LoadU16LE(bytes + 2);
        audio.mSamplesPerSec = LoadU32LE(bytes + 4);
        audio.mAvgBytesPerSec = LoadU32LE(bytes + 8);
        audio.mBlockAlign = LoadU16LE(bytes + 12);
        audio.mFormatTag = LoadU16LE(bytes + 14);
        return true;
    }
    StoreU16LE(bytes, audio.mChannels);
    StoreU16LE(bytes + 2, audio.mBitsPerSample);
    StoreU32LE(bytes + 4, audio.mSamplesPerSec);
    StoreU32LE(bytes + 8, audio.mAvgBytesPerSec);
    StoreU16LE(bytes + 12, audio.mBlockAlign);
    StoreU16LE(bytes + 14, audio.mFormatTag);
    return stream.WriteData(bytes, kFormatBytes) == kFormatBytes;
}

bool WriteHeader(void* object, MetaStream& stream)
{
    return AudioData::MetaOperation_Serialize(object, GetMetaClassDescription<AudioData>(), nullptr, &stream) !=
           eMetaOp_Fail;
}

} // namespace

int AudioData::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData)
{
    auto& audio = *static_cast<AudioData*>(object);
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    if (!SoundFileHeader::SerializeMembers(object, type, member, stream, "an audio file"))
        return eMetaOp_Fail;
    if (reading) {
        // Cleared before the format block is read, so a stream that ends early fails with zeros
        // here, not with the format of an earlier read.
        audio.mFormatTag = audio.mChannels = audio.mBlockAlign = audio.mBitsPerSample = 0;
        audio.mSamplesPerSec = audio.mAvgBytesPerSec = 0;
        audio.mExtraSize = kReadExtraSize;
    }
    if (!SerializeFormat(audio, stream))
        return eMetaOp_Fail;
    audio.mFileName = stream.GetFileName();
    audio.mHeaderLength = stream.GetDataOffset();
    if (reading) {
        FileInterface* file = stream.GetFileInterface();
        const int size = file ? file->GetSize() : 0;
        // A file of 10,000 bytes with a 120-byte header has 9,880 bytes of data; one no longer
        // than its header has none.
        audio.mDataLength = size > audio.mHeaderLength ? size - audio.mHeaderLength : 0;
    }
    return eMetaOp_Succeed;
}

int AudioData::MetaOperation_RewriteHeader(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    auto& audio = *static_cast<AudioData*>(object);
    std::vector<uint8_t> saved;
    // The data must be in memory before the file is written: mHeaderLength still marks where it
    // starts behind the old header, and the new header may differ in length.
    if (!SoundFileHeader::ReadTail(audio.mFileName, audio.mHeaderLength, saved))
        return eMetaOp_Fail;
    // A copy, because the write callback serializes this same object and assigns mFileName from
    // the stream it is given.
    const String fileName = audio.mFileName;
    int32_t headerLength = 0;
    if (!SoundFileHeader::Write(fileName, &WriteHeader, &audio, saved.data(), int32_t(saved.size()), headerLength))
        return eMetaOp_Fail;
    audio.mFileName = fileName;
    audio.mHeaderLength = headerLength;
    audio.mDataLength = int32_t(saved.size());
    return eMetaOp_Succeed;
}
