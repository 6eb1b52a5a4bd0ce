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
    uint8_t* bytes = nullptr;
    const Result result = AllocateBuffer(length, usage, pool, false, Format::kUnknown, bytes);
    if (result == Result::kOk)
        *buffer = new GlVertexBuffer(mpContextToken, length, usage, pool, mNextBufferId++, bytes);
    return result;
}

Result GlDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool, IndexBuffer** buffer)
{
    if (buffer == nullptr)
        return Result::kInvalidCall;
    *buffer = nullptr;
    uint8_t* bytes = nullptr;
    const Result result = AllocateBuffer(length, usage, pool, true, format, bytes);
    if (result == Result::kOk)
        *buffer = new GlIndexBuffer(mpContextToken, length, usage, format, pool, mNextBufferId++, bytes);
    return result;
}

Result GlDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride)
{
    // Each queued draw binds its streams again: a binding that stays as it is costs nothing (the
    // buffer was made ready when it was bound, and its unlocks since went up at once).
    if (stream < kMaxStreams && buffer != nullptr && mStreams[stream].mpBuffer == buffer &&
        mStreams[stream].mOffset == offset && mStreams[stream].mStride == stride)
        return Result::kOk;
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
    if (buffer != nullptr && buffer == mpIndices)
        return Result::kOk;
    auto* gl = dynamic_cast<GlIndexBuffer*>(buffer);
    if (buffer != nullptr && gl == nullptr)
        return Result::kInvalidCall;
    BindIndices(buffer);
    if (gl)
        gl->Prepare(mpContextToken);
    return Result::kOk;
}

} // namespace gfx
