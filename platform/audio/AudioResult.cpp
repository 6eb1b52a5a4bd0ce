/*
 * Turns result codes into fixed English texts, and keeps beside them one string per thread that a
 * failing creation fills with further detail.
 */
#include "audio/AudioResult.h"

#include <string>

namespace audio {

const char* ResultText(Result result)
{
    switch (result) {
    case Result::kOk: return "no error";
    case Result::kErrInvalidParam: return "an argument is out of range";
    case Result::kErrInvalidHandle: return "the channel or object is no longer valid";
    case Result::kErrNotReady: return "the audio system is not in the right state for this call";
    case Result::kErrFileNotFound: return "the file was not found";
    case Result::kErrFileBad: return "the file is damaged or truncated";
    case Result::kErrFormat: return "the file is not a kind of sound this engine plays";
    case Result::kErrMemory: return "out of sound memory";
    case Result::kErrChannelAlloc: return "no channel is free";
    case Result::kErrOutput: return "the audio output could not start";
    case Result::kErrOutputStalled: return "the mix did not finish its frame in time";
    case Result::kErrFileEof: return "end of file";
    }
    // Reached by a number cast to Result that matches no enumerator.
    return "unknown audio error";
}

namespace {

std::string& Detail()
{
    // The text behind FailureDetail's pointer, which holds only until the same thread sets a new
    // detail.
    thread_local std::string detail;
    return detail;
}

} // namespace

const char* FailureDetail() { return Detail().c_str(); }

// Null clears the detail, as std::string cannot be assigned a null pointer.
void SetFailureDetail(const char* detail) { Detail() = detail ? detail : ""; }

} // namespace audio
