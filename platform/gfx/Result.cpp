/*
 * Maps a Result to a string literal, which the caller must not free.
 */
#include "gfx/Result.h"

namespace gfx {

const char* ResultName(Result result)
{
    switch (result) {
    case Result::kOk: return "Ok";
    case Result::kInvalidCall: return "InvalidCall";
    case Result::kDeviceLost: return "DeviceLost";
    case Result::kDeviceNotReset: return "DeviceNotReset";
    case Result::kNotAvailable: return "NotAvailable";
    case Result::kOutOfVideoMemory: return "OutOfVideoMemory";
    }
    // Reached only by a number cast to Result that matches no enumerator.
    return "Unknown";
}

} // namespace gfx
