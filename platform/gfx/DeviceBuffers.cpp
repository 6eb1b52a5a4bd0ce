// The device's bookkeeping of buffers: what may be made, and what is bound to the streams and
// the indices.

#include "gfx/Device.h"

namespace gfx {

// Refusals come in order: size and usage bits first, then the index format, then the pairing of
// usage with pool. format is ignored when index is false.
Result Device::CheckBufferRequest(uint32_t length, uint32_t usage, Pool pool, bool index, Format format)
{
    constexpr uint32_t kKnownUsage = Usage::kWriteOnly | Usage::kSoftwareProcessing | Usage::kDynamic;
    if (length == 0 || length > kMaxBufferLength || (usage & ~kKnownUsage) != 0)
        return Result::kInvalidCall;
    if (index && format != Format::kIndex16 && format != Format::kIndex32)
        return Result::kInvalidCall;
    // The pool follows from the dynamic bit: dynamic with kManaged is refused here, and kDefault
    // without the dynamic bit is refused below.
    if (usage & Usage::kDynamic)
        return pool == Pool::kDefault ? Result::kOk : Result::kInvalidCall;
    return pool == Pool::kManaged || pool == Pool::kSystemMem ? Result::kOk : Result::kInvalidCall;
}

Result Device::AllocateBuffer(uint32_t length, uint32_t usage, Pool pool, bool index, Format format, uint8_t*& bytes)
{
    // Cleared before the check, so a refused request also leaves bytes null.
    bytes = nullptr;
    const Result result = CheckBufferRequest(length, usage, pool, index, format);
    if (result != Result::kOk)
        return result;
    bytes = Buffer::AllocateBytes(length);
    // On kOk the caller owns the memory until it hands it to a buffer's constructor.
    return bytes ? Result::kOk : Result::kOutOfVideoMemory;
}

Result Device::GetStreamSource(uint32_t stream, VertexBuffer*& buffer, uint32_t& offset, uint32_t& stride) const
{
    if (stream >= kMaxStreams)
        return Result::kInvalidCall;
    // A refused stream leaves the three outputs as they were; an unbound one gives null, 0 and 0.
    buffer = mStreams[stream].mpBuffer;
    offset = mStreams[stream].mOffset;
    stride = mStreams[stream].mStride;
    return Result::kOk;
}

Result Device::BindStream(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride)
{
    // An offset equal to the length passes, so offset 64 into 64 bytes binds.
    if (stream >= kMaxStreams || (buffer && offset > buffer->GetLength()))
        return Result::kInvalidCall;
    // Counted before the old one goes, so binding the buffer already bound keeps it.
    if (buffer)
        buffer->AddRef();
    StreamSource& source = mStreams[stream];
    if (source.mpBuffer)
        source.mpBuffer->Release();
    source.mpBuffer = buffer;
    source.mOffset = buffer ? offset : 0;
    source.mStride = buffer ? stride : 0;
    return Result::kOk;
}

void Device::BindIndices(IndexBuffer* buffer)
{
    // Same order as in BindStream: rebinding a buffer whose one reference is the binding goes 1,
    // 2, 1 and never touches 0.
    if (buffer)
        buffer->AddRef();
    if (mpIndices)
        mpIndices->Release();
    mpIndices = buffer;
}

} // namespace gfx
