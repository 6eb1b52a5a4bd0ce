#pragma once
// What the compressed mesh stream harnesses share. An input is four option bytes, then the
// stream: bytes 0-1 the element count (little-endian), byte 2 the bytes added to the form's
// element size for the stride (for indices, its lowest bit chooses 4-byte indices), byte 3
// unused by the vertex forms. Whatever decodes is encoded again, so the encoder meets the
// strangest values too.
#include "foundation/ByteOrder.h"
#include "foundation/DebugOutput.h"
#include "render/buffers/CompressedStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace meshfuzz {

constexpr size_t kOptionBytes = 4;

struct Options {
    int32_t mCount = 0;
    int32_t mStride = 0;
};

inline Options ReadOptions(CompressedStreamForm form, const uint8_t* data)
{
    Options o;
    o.mCount = LoadU16LE(data);
    if (form == CompressedStreamForm::kIndices)
        o.mStride = (data[2] & 1) ? 4 : 2;
    else
        o.mStride = CompressedStream::kElementBytes[int(form)] + (data[2] & 15);
    return o;
}

// Decodes the stream into a target of exactly the elements asked for, then encodes what came out.
inline void DecodeAndEncodeAgain(CompressedStreamForm form, const Options& o, const uint8_t* stream, size_t size,
                                 const CompressedStream::ReferenceAngles* references)
{
    std::vector<uint8_t> elements(size_t(o.mCount) * size_t(o.mStride));
    const CompressedStream::Target target{elements.empty() ? nullptr : elements.data(), o.mCount, o.mStride};
    if (!CompressedStream::Decode(form, stream, size, target, references, "fuzz") || elements.empty())
        return;
    std::vector<uint8_t> encoded;
    if (!CompressedStream::Encode(form, {elements.data(), o.mCount, o.mStride}, references, encoded))
        return;
    // Indices come back exactly; the other forms within a tolerance that these inputs may not
    // keep (values too large for their steps), so only indices are compared.
    if (form != CompressedStreamForm::kIndices)
        return;
    std::vector<uint8_t> again(elements.size());
    if (!CompressedStream::Decode(form, encoded.data(), encoded.size(), {again.data(), o.mCount, o.mStride}, nullptr,
                                  "fuzz again") ||
        again != elements)
        __builtin_trap();
}

// A harness over one form, without reference geometry.
inline int FuzzForm(CompressedStreamForm form, const uint8_t* data, size_t size)
{
    static const bool sQuiet = (DebugOutputSetEcho(false), true);
    (void)sQuiet;
    if (size < kOptionBytes || size > (1u << 20))
        return 0;
    DecodeAndEncodeAgain(form, ReadOptions(form, data), data + kOptionBytes, size - kOptionBytes, nullptr);
    return 0;
}

} // namespace meshfuzz
