#pragma once
// Where a device resource lives, what it is used for, and how it is locked; shared by textures
// and buffers.

#include <cstdint>

namespace gfx {

enum class Pool : uint32_t {
    kDefault = 0,   // on the hardware only (render targets; dynamic buffers)
    kManaged = 1,   // kept in memory and sent to the hardware when used
    kSystemMem = 2, // in memory, for copies; textures of it cannot be bound
    kScratch = 3,   // in memory, any format or size the layer knows; cannot be bound
};

namespace Usage {
enum : uint32_t {
    kRenderTarget = 0x1,         // textures only
    kWriteOnly = 0x8,            // buffers: the engine never reads what it locks
    kSoftwareProcessing = 0x10,  // buffers: read by software vertex processing
    kDynamic = 0x200,            // buffers: refilled often; the default pool only
};
}

namespace LockFlag {
enum : uint32_t {
    kReadOnly = 0x10,  // nothing is marked changed at the unlock
    kDiscard = 0x2000, // buffers: the old contents may go; the whole buffer is sent again
};
}

} // namespace gfx
