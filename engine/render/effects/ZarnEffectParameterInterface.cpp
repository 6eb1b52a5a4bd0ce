// The packing behind the binders' checksums.

#include "render/effects/ZarnEffectParameterInterface.h"

#include "foundation/Crc.h"

#include <cstring>

void ZarnEffectParameterInterface::ChecksumBytes::Bytes(uint64_t value, int count)
{
    for (int i = 0; i < count && mSize < sizeof mBytes; ++i)
        mBytes[mSize++] = uint8_t(value >> (8 * i));
}

ZarnEffectParameterInterface::ChecksumBytes& ZarnEffectParameterInterface::ChecksumBytes::Float(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Bytes(bits, 4);
    return *this;
}

ZarnEffectParameterInterface::ChecksumBytes& ZarnEffectParameterInterface::ChecksumBytes::Pointer(const void* pointer)
{
    Bytes(uint64_t(reinterpret_cast<uintptr_t>(pointer)), int(sizeof pointer));
    return *this;
}

uint32_t ZarnEffectParameterInterface::ChecksumBytes::Crc() const
{
    return CRC32(0, mBytes, uint32_t(mSize));
}
