#pragma once
// Streams of the compressed mesh forms for tests: an independent packer of fields (least
// significant bit first, as the stored form reads) to check the engine's writer against, and
// decoding into element arrays with a guard behind them.

#include "render/buffers/CompressedStream.h"

#include "foundation/ByteOrder.h"
#include "foundation/FloatBytes.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace meshtest {

using Bytes = std::vector<uint8_t>;

// Fields packed one after the other; field(value, width).
class Fields {
public:
    Fields& operator()(uint32_t value, uint32_t width)
    {
        for (uint32_t b = 0; b < width; ++b) {
            if (mBits % 8 == 0)
                mBytes.push_back(0);
            if ((value >> b) & 1)
                mBytes.back() |= uint8_t(1u << (mBits % 8));
            ++mBits;
        }
        return *this;
    }
    Fields& Float(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return (*this)(bits, 32);
    }
    const Bytes& GetBytes() const { return mBytes; }
    uint32_t GetBitCount() const { return mBits; }

private:
    Bytes mBytes;
    uint32_t mBits = 0;
};

// A stored stream: header bytes, N and the packed fields.
inline Bytes Stream(const Bytes& header, const Fields& fields)
{
    Bytes out = header;
    uint8_t n[4];
    StoreU32LE(n, uint32_t(fields.GetBytes().size()));
    out.insert(out.end(), n, n + 4);
    out.insert(out.end(), fields.GetBytes().begin(), fields.GetBytes().end());
    return out;
}

// Header bytes of the vertex forms: the width fields, then lo, hi and element 0.
inline Bytes VertexHeader(std::vector<uint8_t> widths, float lo, float hi, std::vector<float> first)
{
    Bytes out = std::move(widths);
    first.insert(first.begin(), {lo, hi});
    uint8_t f[4];
    for (float value : first) {
        StoreFloatLE(f, value);
        out.insert(out.end(), f, f + 4);
    }
    return out;
}

// Elements decoded into count * stride bytes, with a guard of 16 bytes behind them that a
// decoder must leave alone.
struct Decoded {
    static constexpr uint8_t kGuard = 0xA5;
    std::vector<uint8_t> mBytes;
    int32_t mCount = 0;
    int32_t mStride = 0;
    bool mbOk = false;

    float At(int32_t element, int component) const
    {
        return LoadFloatLE(&mBytes[size_t(element) * size_t(mStride) + 4 * size_t(component)]);
    }
    uint32_t IndexAt(int32_t i) const
    {
        const uint8_t* p = &mBytes[size_t(i) * size_t(mStride)];
        return mStride == 2 ? LoadU16LE(p) : LoadU32LE(p);
    }
    bool GuardIntact() const
    {
        for (size_t i = size_t(mCount) * size_t(mStride); i < mBytes.size(); ++i) {
            if (mBytes[i] != kGuard)
                return false;
        }
        return true;
    }
};

inline Decoded Decode(CompressedStreamForm form, const Bytes& stream, int32_t count, int32_t stride,
                      const CompressedStream::ReferenceAngles* references = nullptr)
{
    Decoded d;
    d.mCount = count;
    d.mStride = stride;
    d.mBytes.assign(size_t(count) * size_t(stride) + 16, Decoded::kGuard);
    const CompressedStream::Target target{d.mBytes.data(), count, stride};
    d.mbOk = CompressedStream::Decode(form, stream.data(), stream.size(), target, references, "test");
    return d;
}

} // namespace meshtest
