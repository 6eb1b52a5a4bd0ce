#pragma once
// What every call of the audio layer answers. The engine prints the text of a failure on its console.

#include <cstdint>

namespace audio {

enum class Result : int32_t {
    kOk = 0,
    kErrInvalidParam,   // an argument out of range; nothing changed
    kErrInvalidHandle,  // a channel that has ended or was stopped, or an object of another system
    kErrNotReady,       // the system is not initialised, or already is
    kErrFileNotFound,
    kErrFileBad,        // damaged or truncated data, or a size that reaches past the file's end
    kErrFormat,         // a kind of sound this layer does not decode (MP3, MIDI, WMA, trackers, ...)
    kErrMemory,         // the memory callbacks refused a block
    kErrChannelAlloc,   // no channel left, not even a virtual one
    kErrOutput,         // the layer could not start mixing at all
    kErrOutputStalled,  // the mix did not finish a frame by its deadline
    kErrFileEof = 22,   // a read delivered fewer bytes than asked: the end of the file
};

const char* ResultText(Result result);

// What the last failed sound creation on this thread knew beyond its result (for a kErrFormat, the
// coding it met, such as "a WAV of coding 0x0002 (ADPCM)"); empty when it knew nothing more.
// Every creation clears it first.
const char* FailureDetail();
void SetFailureDetail(const char* detail);

inline bool Succeeded(Result result) { return result == Result::kOk; }

// Hands a value to the caller's place for it: kErrInvalidParam when there is none.
template <class T>
Result Report(T* out, const T& value)
{
    if (!out)
        return Result::kErrInvalidParam;
    *out = value;
    return Result::kOk;
}

} // namespace audio
