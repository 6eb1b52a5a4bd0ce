// Binding vertex streams and the indices.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "render/buffers/ZarnVertexBuffer.h"

namespace RenderDevice {

using Detail::G;

// Points one vertex stream at a buffer, with the stride taken from the buffer's mVertSize. A null
// buffer, or one with no device buffer behind it, goes to the device as null vertices with stride
// 0.
void SetStreamSource(unsigned stream, ZarnVertexBuffer* buffer)
{
    gfx::Device* device = G().mpDevice.get();
    if (device == nullptr) {
        Detail::ReportNoDevice("SetStreamSource");
        return;
    }
    gfx::VertexBuffer* vertices = buffer ? buffer->GetD3DVertexBuffer() : nullptr;
    const uint32_t stride = vertices ? uint32_t(buffer->mVertSize) : 0;
    // A refusal is only reported, with id 0 standing for null vertices; the caller gets no result
    // and carries on.
    if (device->SetStreamSource(stream, vertices, 0, stride) != gfx::Result::kOk)
        Detail::ReportRefused("SetStreamSource", stream, vertices ? vertices->GetId() : 0, stride);
}

void SetIndices(ZarnIndexBuffer* buffer)
{
    gfx::Device* device = G().mpDevice.get();
    if (device == nullptr) {
        Detail::ReportNoDevice("SetIndices");
        return;
    }
    // As with the streams, a wrapper without a device buffer is treated like a null one.
    gfx::IndexBuffer* indices = buffer ? buffer->GetD3DIndexBuffer() : nullptr;
    if (device->SetIndices(indices) != gfx::Result::kOk)
        Detail::ReportRefused("SetIndices", indices ? indices->GetId() : 0, 0, 0);
}

} // namespace RenderDevice
