// Programs and draws: the pixel program bound from a recipe's slots, the vertex format, and the
// draws from the bound streams.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"
#include "render/shaders/ZarnPixelShader.h"

#include "foundation/ConsoleLine.h"

namespace RenderDevice {

using Detail::G;

namespace {

// Passes a device call's result through unchanged, so a wrapper can log and return in one
// statement. The call has already run by the time this is entered, because its result is an
// argument; only a result other than kOk writes a line.
gfx::Result Report(const char* call, gfx::Result result)
{
    if (result != gfx::Result::kOk) [[unlikely]] {
        gfx::Device* device = G().mpDevice.get();
        ConsoleLine(0, "Render") << call << " refused: " << gfx::ResultName(result) << " ("
                                 << (device ? device->GetLastError() : std::string("no device")) << ")";
    }
    return result;
}

} // namespace

// A null program binds null, which takes the current pixel program off the device. Without a
// device the call is reported and nothing is bound.
void SetPixelShader(ZarnPixelShader* program, unsigned variant)
{
    gfx::Device* device = Detail::gpDevice;
    if (device == nullptr) {
        Detail::ReportNoDevice("SetPixelShader");
        return;
    }
    device->SetPixelShader(program ? program->GetProgram(int(variant)) : nullptr);
}

gfx::Result SetFVF(uint32_t fvf)
{
    gfx::Device* device = Detail::gpDevice;
    if (device == nullptr)
        return Detail::ReportNoDevice("SetFVF");
    return Report("SetFVF", device->SetFVF(fvf));
}

gfx::Result DrawIndexedPrimitive(gfx::PrimitiveType type, unsigned minIndex, unsigned vertexCount,
                                 unsigned startIndex, unsigned primitiveCount)
{
    gfx::Device* device = Detail::gpDevice;
    if (device == nullptr)
        return Detail::ReportNoDevice("DrawIndexedPrimitive");
    // The literal 0 leaves callers no offset of their own to pass; minIndex and vertexCount go
    // through as given.
    return Report("DrawIndexedPrimitive",
                  device->DrawIndexedPrimitive(type, 0, minIndex, vertexCount, startIndex, primitiveCount));
}

// The vertex count is accepted but ignored, since type and primitiveCount already fix it: two
// triangles of a list read six vertices from startVertex on.
gfx::Result DrawPrimitive(gfx::PrimitiveType type, unsigned startVertex, unsigned /*vertexCount*/,
                          unsigned primitiveCount)
{
    gfx::Device* device = Detail::gpDevice;
    if (device == nullptr)
        return Detail::ReportNoDevice("DrawPrimitive");
    return Report("DrawPrimitive", device->DrawPrimitive(type, startVertex, primitiveCount));
}

} // namespace RenderDevice
