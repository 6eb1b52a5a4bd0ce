#pragma once
// Audio files for authoring: a WAV, AIFF or raw file encoded as Ogg Vorbis by the in-process
// encoder. A tool operation; no game path calls it.

#include <cstdint>

// quality on the encoder's 0 to 10 scale; the output is resampled to resampleRate when it differs
// from the input's. Returns the encoder's status (0 when the file was written).
int AudioDataConvert(const char* inputName, const char* outputName, float quality, int32_t resampleRate);
// The same with the encoder's messages going where the log says, for a tool that speaks for itself.
int AudioDataConvert(const char* inputName, const char* outputName, float quality, int32_t resampleRate,
                     struct EncoderLog& log);
