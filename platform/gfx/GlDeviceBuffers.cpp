// GlDevice's vertex and index buffers: creation, and binding to the streams and the indices. The
// OpenGL binding points themselves belong to the vertex arrays of the draws; binding here makes
// sure the buffer's object exists in this context and holds its bytes.

#include "gfx/GlDevice.h"

#include "gfx/GlBuffer.h"

namespace gfx {

Result GlDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, Pool pool, VertexBuffer** buffer)
{
    if (buffer == nullptr)
        return Result::kInvalidCall;
    *buffer = nullptr;
    const Result result = CheckBufferRequest(length, usage, pool, false, Format::kUnknown);
    if (result != Result::kOk)
        return result;
    uint8_t* bytes = Buffer::AllocateBytes(length);
    if (bytes == nullptr)
        return Result::kOutOfVideoMemory;
    *buffer = new GlVertexBuffer(length, usage, pool, mNextBufferId++, bytes, mpContextToken);
    return Result::kOk;
}

Result GlDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool, IndexBuffer** buffer)
{
    if (buffer == nullptr)
        return Result::kInvalidCall;
    *buffer = nullptr;
    const Result result = CheckBufferRequest(length, usage, pool, true, format);
    if (result != Result::kOk)
        return result;
    uint8_t* bytes = Buffer::AllocateBytes(length);
    if (bytes == nullptr)
        return Result::kOutOfVideoMemory;
    *buffer = new GlIndexBuffer(length, usage, format, pool, mNextBufferId++, bytes, mpContextToken);
    return Result::kOk;
}

Result GlDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride)
{
    auto* gl = dynamic_cast<GlVertexBuffer*>(buffer);
    if (buffer != nullptr && gl == nullptr)
        return Result::kInvalidCall;
    const Result result = BindStream(stream, buffer, offset, stride);
    if (result == Result::kOk && gl)
        gl->Prepare(mpContextToken);
    return result;
}

Result GlDevice::SetIndices(IndexBuffer* buffer)
{
    auto* gl = dynamic_cast<GlIndexBuffer*>(buffer);
    if (buffer != nullptr && gl == nullptr)
        return Result::kInvalidCall;
    BindIndices(buffer);
    if (gl)
        gl->Prepare(mpContextToken);
    return Result::kOk;
}

} // namespace gfx
