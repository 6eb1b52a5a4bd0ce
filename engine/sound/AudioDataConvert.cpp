#include "sound/AudioDataConvert.h"

#include "sound/VorbisEncoder.h"

int AudioDataConvert(const char* inputName, const char* outputName, float quality, int32_t resampleRate)
{
    EncoderLog log;
    return AudioDataConvert(inputName, outputName, quality, resampleRate, log);
}

int AudioDataConvert(const char* inputName, const char* outputName, float quality, int32_t resampleRate,
                     EncoderLog& log)
{
    // The record is filled directly rather than through argument strings, so that a name that
    // begins with "-" stays a name and no name is cut short.
    EncoderOptions options;
    options.mQuality = quality * 0.1f;
    options.mbQualitySet = true;
    if (options.mQuality > 1.0f)
        options.mQuality = 1.0f;
    options.mResampleRate = resampleRate;
    // A tool's conversion says only what went wrong: no progress block, no summary.
    options.mbQuiet = true;
    options.mOutputName = outputName ? outputName : "";
    if (inputName)
        options.mInputs.push_back(inputName);
    return RunEncoder(options, log);
}
