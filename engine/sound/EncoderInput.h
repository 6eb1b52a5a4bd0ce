#pragma once
// The encoder's inputs: WAV, AIFF/AIFC and raw PCM read as float samples, one module per format,
// identified from a file's first 12 bytes. Everything about a file is checked before it is used:
// files come from anywhere.

#include <cstdint>
#include <cstdio>
#include <memory>

struct EncoderLog;
struct EncoderOptions;

// A chain of these feeds the encoder: a reader, then a resampler and a downmixer when asked.
class EncoderSource {
public:
    virtual ~EncoderSource() = default;
    // Up to frames samples per channel into buffer[channel]; 0 at the end.
    virtual long Read(float** buffer, int frames) = 0;

    int mChannels = 0;
    int mRate = 0;
    int64_t mTotalFrames = 0;  // 0 when not known
};

struct EncoderInputModule {
    const char* mpName;
    const char* mpDescription;
    // The 12 bytes already read from file; the rest of the header is read from it. Null (with
    // the module's message) when the file cannot be read.
    std::unique_ptr<EncoderSource> (*mpOpen)(std::FILE* file, const uint8_t* first, EncoderLog& log);
    bool (*mpIdentify)(const uint8_t* first);
};

// The modules in the order they are tried; null when none knows the 12 bytes.
const EncoderInputModule* FindEncoderInputModule(const uint8_t* first);

// Raw PCM with the options' rate, channels, width and byte order; null (with a message) when
// those cannot be read.
std::unique_ptr<EncoderSource> OpenRawEncoderInput(std::FILE* file, const EncoderOptions& options, EncoderLog& log);
