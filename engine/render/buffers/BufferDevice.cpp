/*
 * Checks stored buffer sizes and keeps the lock bookkeeping for device buffers. The locked flag
 * and data address belong to the caller and are passed in by reference, so Lock and Unlock must be
 * given the same pair for the same buffer.
 */
#include "render/buffers/BufferDevice.h"

#include "render/device/RenderDevice.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaStream.h"

#include "gfx/Buffer.h"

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
    // The product is taken in 64 bits: 65536 elements of 65536 bytes would wrap to 0 in 32.
    const int64_t bytes = int64_t(count) * int64_t(elementSize);
    const char* fault = nullptr;
    // Signs are tested first, since two negatives multiply to a positive size that the later tests
    // could let through.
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

bool Lock(gfx::Buffer* buffer, bool& locked, uint8_t*& data, uint32_t flags, const char* operation)
{
    if (buffer == nullptr)
        return false;
    // Locks do not nest: the first lock's flags and address stay in force, and a single successful
    // Unlock ends it however often Lock was called.
    if (locked)
        return true;
    void* bytes = nullptr;
    const gfx::Result result = buffer->Lock(0, 0, &bytes, flags);
    if (result != gfx::Result::kOk) {
        ConsoleLine(0, "Render") << operation << ": the device refused (" << gfx::ResultName(result) << ")";
        return false;
    }
    locked = true;
    data = static_cast<uint8_t*>(bytes);
    return true;
}

bool Unlock(gfx::Buffer* buffer, bool& locked, uint8_t*& data)
{
    if (buffer == nullptr)
        return false;
    if (!locked)
        return true;
    // A refused unlock leaves flag and address as they were, so a later call tries the device
    // again.
    if (buffer->Unlock() != gfx::Result::kOk)
        return false;
    locked = false;
    data = nullptr;
    return true;
}

} // namespace BufferDevice
