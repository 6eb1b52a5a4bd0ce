/*
 * Prepares the making of render buffers: it fetches the device, logging the named operation when
 * there is none, adds the software flag to a usage, and checks a stored count and size.
 */
#include "render/meshes/BufferDevice.h"

#include "render/device/RenderDevice.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaStream.h"

namespace BufferDevice {

gfx::Device* Get(const char* operation)
{
    gfx::Device* device = RenderDevice::GetDevice();
    if (device == nullptr)
        ConsoleLine(0, "Render") << operation << ": there is no device to make buffers on";
    return device;
}

uint32_t UsageFor(uint32_t usage)
{
    return RenderDevice::IsSoftwareVertexProcessing() ? usage | gfx::Usage::kSoftwareProcessing : usage;
}

bool CheckStoredSize(MetaStream& stream, const char* what, int32_t count, int32_t elementSize, bool raw)
{
    // The product is taken in 64 bits: 70,000 elements of 70,000 bytes give 4,900,000,000, which
    // would wrap in 32.
    const int64_t bytes = int64_t(count) * int64_t(elementSize);
    const char* fault = nullptr;
    // The first fault found is the one logged. A count of 0 passes even with elements of size 0.
    if (count < 0 || elementSize < 0)
        fault = "a negative count or size";
    else if (count > 0 && elementSize == 0)
        fault = "elements of no size";
    else if (bytes > kMaxStoredBytes)
        fault = "more bytes than a buffer may hold";
    else if (raw && bytes > int64_t(stream.GetRemainingBytes()))
        fault = "more bytes than the file has left";
    if (fault == nullptr)
        return true;
    ConsoleLine(0, "Render") << "\"" << stream.GetFileName() << "\": the " << what << " of " << count
                             << " elements of " << elementSize << " bytes has " << fault;
    return false;
}

} // namespace BufferDevice
