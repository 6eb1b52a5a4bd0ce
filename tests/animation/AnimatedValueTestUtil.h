#pragma once
// Writing and reading animated values through their own Serialize, as an animation does: the
// stream handed over in a load context.

#include "animation/AnimationValueInterfaceBase.h"
#include "animation/LinearAllocator.h"
#include "meta/MetaSerializeTestUtil.h"

namespace animtest {

using streamtest::Bytes;

// Writes the value as the whole body of a stream file; false when it or the file failed.
inline bool WriteValue(const char* path, AnimationValueInterfaceBase& value)
{
    MetaStream out;
    if (!out.Open(String(path), MetaStream::eMode_Write))
        return false;
    LinearAllocator context;
    context.mpStream = &out;
    const bool written = value.Serialize(context, 0);
    return out.Close() && written;
}

// Reads the value from a stream over bytes in memory; the stream's error flags come back.
inline bool ReadValue(const Bytes& file, AnimationValueInterfaceBase& value, uint32_t* errorFlags = nullptr)
{
    MetaStream in;
    if (!streamtest::OpenBytes(in, file))
        return false;
    LinearAllocator context;
    context.mpStream = &in;
    const bool read = value.Serialize(context, 0);
    if (errorFlags != nullptr)
        *errorFlags = in.GetErrorFlags();
    return read;
}

// A stream file with no version records around a body.
inline Bytes BodyFile(const Bytes& body)
{
    return metatest::PlainStream(body);
}

inline void PutFloat(Bytes& b, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    streamtest::PutU32(b, bits);
}

} // namespace animtest
