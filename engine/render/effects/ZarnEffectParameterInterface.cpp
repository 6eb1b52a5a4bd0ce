// The packing behind the binders' checksums.

#include "render/effects/ZarnEffectParameterInterface.h"

#include "foundation/Crc.h"

uint32_t ZarnEffectParameterInterface::ChecksumBytes::Crc() const
{
    return CRC32(0, mBytes, uint32_t(mSize));
}
