#pragma once
// What every device and driver call answers. The engine prints the text of a failure on its console.

#include <cstdint>

namespace gfx {

enum class Result : uint32_t {
    kOk = 0,
    kInvalidCall,      // unknown state, stage, mode or argument out of range; nothing changed
    kDeviceLost,       // the device is lost and cannot be reset yet
    kDeviceNotReset,   // the device is lost and can be reset now
    kNotAvailable,     // the request is valid but this machine or back-end cannot do it
    kOutOfVideoMemory, // the back buffer or its depth buffer could not be allocated
};

const char* ResultName(Result result);

inline bool Succeeded(Result result) { return result == Result::kOk; }

} // namespace gfx
