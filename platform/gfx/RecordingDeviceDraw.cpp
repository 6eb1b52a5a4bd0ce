// RecordingDevice's draws, pixel programs and surfaces: checked, logged and kept for tests.

#include "gfx/RecordingDevice.h"

namespace gfx {

namespace {

// Every value gets its own leading comma, so the result can follow a first argument directly:
// Args({0, 2}) gives ", 0, 2". Taking long long lets unsigned counts and a signed base vertex
// share one list without narrowing, and a base of -4 prints as -4.
std::string Args(std::initializer_list<long long> values)
{
    std::string text;
    for (long long value : values)
        text += ", " + std::to_string(value);
    return text;
}

} // namespace

// Resources are kept as ids, with 0 for an empty slot, so a record holds no pointers to the bound
// objects. The record goes into the state shared with the driver, where tests can read it.
void RecordingDevice::RecordDraw(const std::string& call, PrimitiveType type, uint32_t primitiveCount,
                                 uint32_t vertexCount)
{
    DrawRecord record;
    record.mCall = call;
    record.mType = type;
    record.mPrimitiveCount = primitiveCount;
    record.mVertexCount = vertexCount;
    record.mFvf = mFvf;
    record.mState = mState;
    for (uint32_t i = 0; i < kMaxSamplers; ++i)
        record.mTextures[i] = mTextures[i] ? mTextures[i]->GetId() : 0;
    for (uint32_t i = 0; i < kMaxStreams; ++i)
        record.mStreams[i] = mStreams[i].mpBuffer ? mStreams[i].mpBuffer->GetId() : 0;
    record.mPixelShader = mpPixelShader ? mpPixelShader->GetId() : 0;
    record.mVertexShader = mpVertexShader ? mpVertexShader->GetId() : 0;
    record.mVertexDeclaration = mpVertexDeclaration ? mpVertexDeclaration->GetId() : 0;
    mShared->mDraws.push_back(std::move(record));
}

// The base class makes the change, and its result is logged beside the call, so a refused call
// shows up too.
Result RecordingDevice::SetFVF(uint32_t fvf)
{
    return Log("SetFVF(" + std::to_string(fvf) + ")", Device::SetFVF(fvf));
}

Result RecordingDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    VertexLayout layout;
    uint32_t count = 0;
    const Result result = CheckDraw(type, startVertex, primitiveCount, layout, count);
    const std::string call =
        std::string("DrawPrimitive(") + PrimitiveTypeName(type) + Args({startVertex, primitiveCount}) + ")";
    // A refused draw is still logged with its result but leaves no record, so the record list
    // holds accepted draws only.
    if (result == Result::kOk)
        RecordDraw(call, type, primitiveCount, count);
    return Log(call, result);
}

Result RecordingDevice::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                             uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount)
{
    VertexLayout layout;
    uint32_t count = 0;
    // minIndex and numVertices appear only in the logged text; the check works from the base
    // vertex, start index and primitive count.
    const Result result = CheckIndexedDraw(type, baseVertex, startIndex, primitiveCount, layout, count);
    const std::string call = std::string("DrawIndexedPrimitive(") + PrimitiveTypeName(type) +
                             Args({baseVertex, minIndex, numVertices, startIndex, primitiveCount}) + ")";
    if (result == Result::kOk)
        RecordDraw(call, type, primitiveCount, count);
    return Log(call, result);
}

Result RecordingDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data,
                                        uint32_t stride)
{
    uint32_t count = 0;
    const Result result = CheckMemoryDraw(type, primitiveCount, data, stride, count);
    const std::string call =
        std::string("DrawPrimitiveUP(") + PrimitiveTypeName(type) + Args({primitiveCount, stride}) + ")";
    if (result == Result::kOk) {
        RecordDraw(call, type, primitiveCount, count);
        // RecordDraw has just appended this draw, so back() is its record; nothing may be appended
        // in between.
        DrawRecord& record = mShared->mDraws.back();
        record.mStride = stride;
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The vertices are copied because the caller's memory need not outlive the call. Widening
        // count first keeps the product from wrapping at 32 bits; 4 vertices of 20 bytes give 80
        // bytes.
        record.mVertices.assign(bytes, bytes + size_t(count) * stride);
    }
    return Log(call, result);
}

Result RecordingDevice::SetPixelShader(PixelShader* shader)
{
    return Log("SetPixelShader(" + (shader ? "pixel shader " + std::to_string(shader->GetId()) : std::string("null")) +
                   ")",
               Device::SetPixelShader(shader));
}

Result RecordingDevice::SetRenderTarget(uint32_t index, uint32_t handle)
{
    return Log("SetRenderTarget(" + std::to_string(index) + ", " + std::to_string(handle) + ")",
               Device::SetRenderTarget(index, handle));
}

Result RecordingDevice::SetDepthStencilSurface(uint32_t handle)
{
    return Log("SetDepthStencilSurface(" + std::to_string(handle) + ")", Device::SetDepthStencilSurface(handle));
}

Result RecordingDevice::CopyBackBufferToSurface(uint32_t handle)
{
    // Success needs a surface found for the handle and a texture behind it; otherwise the call is
    // logged as kInvalidCall.
    const Surface* surface = FindSurface(handle);
    return Log("CopyBackBufferToSurface(" + std::to_string(handle) + ")",
               surface && surface->mpTexture ? Result::kOk : Result::kInvalidCall);
}

} // namespace gfx
