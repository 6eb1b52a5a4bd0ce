#pragma once
// The header of an audio file ("aud"): the source file's name, the length and the wave format,
// serialized, followed directly by Ogg Vorbis data to the end of the file. Playing one needs only
// where the Ogg data begins, which every file's own header gives.

#include "foundation/String.h"

#include <cstdint>

class HandleObjectInfo;
class MetaClassDescription;
struct MetaMemberDescription;

class AudioData {
public:
    // What a read header says of the format's extra bytes (never stored).
    static constexpr uint16_t kReadExtraSize = 18;

    AudioData() = default;
    AudioData(const AudioData&) = default;
    AudioData& operator=(const AudioData&) = delete;
    virtual ~AudioData() = default;

    // Type operations 20 and 29.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_RewriteHeader(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                           void* userData);

    String mFilename;
    float mLength = 0.0f;
    uint16_t mFormatTag = 0;
    uint16_t mChannels = 0;
    uint32_t mSamplesPerSec = 0;
    uint32_t mAvgBytesPerSec = 0;
    uint16_t mBlockAlign = 0;
    uint16_t mBitsPerSample = 0;
    uint16_t mExtraSize = 0;
    HandleObjectInfo* mpHandleObjectInfo = nullptr;
    // The file the header was read from or written to, where its data begins, and how long it is.
    String mFileName;
    int32_t mHeaderLength = 0;
    int32_t mDataLength = 0;
};
