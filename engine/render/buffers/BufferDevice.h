#pragma once
// What the vertex and index buffers share: the device they are made on, and the checks of the
// counts a mesh file stores for them.

#include <cstdint>

class MetaStream;

namespace gfx {
class Buffer;
class Device;
}

namespace BufferDevice {

// The most bytes a buffer read from a file may hold.
constexpr int64_t kMaxStoredBytes = int64_t(1) << 26;

// The render device's device, or null with a line on "Render" naming the operation.
gfx::Device* Get(const char* operation);
// usage, with software processing added while the device processes vertices in software.
uint32_t UsageFor(uint32_t usage);
// The stored count and element size of a buffer being read: false, with a line on "Render"
// naming the file and what, when either is negative, their product passes kMaxStoredBytes, or
// (raw: the elements follow as they are) the elements run past the end of the file.
bool CheckStoredSize(MetaStream& stream, const char* what, int32_t count, int32_t elementSize, bool raw);

// The locks of both kinds of buffer over their state (locked flag, data address): false without
// a device buffer; a lock of a locked buffer answers true without locking the device buffer
// again, and an unlock of an unlocked one true. A refused device lock says so under operation.
bool Lock(gfx::Buffer* buffer, bool& locked, uint8_t*& data, uint32_t flags, const char* operation);
bool Unlock(gfx::Buffer* buffer, bool& locked, uint8_t*& data);

} // namespace BufferDevice
