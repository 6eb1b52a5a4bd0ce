// Vertex programs and their constant registers. Mesh drawing binds a variant for every pass and
// triangle set, so the pair of layout and program is only sent when it changes.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"
#include "render/shaders/D3DShader.h"

namespace RenderDevice {

using Detail::G;

void SetVertexShader(D3DShader* program)
{
    G().mpCurrentVertexShader = program;
    gfx::Device* device = Detail::gpDevice;
    if (device == nullptr) {
        Detail::ReportNoDevice("SetVertexShader");
        return;
    }
    if (program)
        device->SetVertexDeclaration(program->GetDeclaration(0));
    device->SetVertexShader(program ? program->GetProgram(0) : nullptr);
}

void SetVertexShaderVariant(D3DShader* program, unsigned variant)
{
    gfx::Device* device = Detail::gpDevice;
    if (device == nullptr) {
        Detail::ReportNoDevice("SetVertexShaderVariant");
        return;
    }
    if (variant >= D3DShader::kMaxVariants) {
        device->SetVertexShader(nullptr);
        return;
    }
    if (program == G().mpCurrentVertexShader && variant == G().mCurrentVertexShaderVariant)
        return;
    G().mpCurrentVertexShader = program;
    G().mCurrentVertexShaderVariant = variant;
    if (program == nullptr) {
        device->SetVertexShader(nullptr);
        return;
    }
    device->SetVertexDeclaration(program->GetDeclaration(variant));
    device->SetVertexShader(program->GetProgram(variant));
}

D3DShader* GetCurrentVertexShader() { return G().mpCurrentVertexShader; }
unsigned GetCurrentVertexShaderVariant() { return G().mCurrentVertexShaderVariant; }

void ForgetVertexShader(const D3DShader* program)
{
    if (program && G().mpCurrentVertexShader == program)
        G().mpCurrentVertexShader = nullptr;
}

void SetVertexShaderConstants(unsigned startRegister, const float (*values)[4], int count)
{
    gfx::Device* device = Detail::gpDevice;
    if (device == nullptr) {
        Detail::ReportNoDevice("SetVertexShaderConstants");
        return;
    }
    if (values == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        device->SetVertexShaderConstantF(startRegister + unsigned(i), values[i], 1);
}

void SetVertexShaderConstant(unsigned reg, const Vector3& v, float w)
{
    SetVertexShaderConstant(reg, v.x, v.y, v.z, w);
}

void SetVertexShaderConstant(unsigned reg, float x, float y, float z, float w)
{
    const float value[1][4] = {{x, y, z, w}};
    SetVertexShaderConstants(reg, value, 1);
}

} // namespace RenderDevice
