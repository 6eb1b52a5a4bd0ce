// Vertex programs and their constant registers. Mesh drawing binds a variant for every pass and
// triangle set, so the pair of layout and program is only sent when it changes.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"
#include "render/shaders/D3DShader.h"

#include "gfx/VertexProgram.h"

namespace RenderDevice {

using Detail::G;

// Binds variant 0 of the program with its vertex layout, without comparing against what is already
// bound. The program is recorded before the device check, so the record changes even when there is
// no device.
void SetVertexShader(D3DShader* program)
{
    G().mpCurrentVertexShader = program;
    gfx::Device* device = Detail::gpDevice;
    if (device == nullptr) {
        Detail::ReportNoDevice("SetVertexShader");
        return;
    }
    // A null program has no layout to give, so the last declaration stays set and only the program
    // is unbound.
    if (program)
        device->SetVertexDeclaration(program->GetDeclaration(0));
    device->SetVertexShader(program ? program->GetProgram(0) : nullptr);
}

// The variant selects both the vertex layout and the program. One at or past kMaxVariants ends
// with no program bound.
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
    // Both halves have to match: the same program with another variant has its own layout and code
    // to send.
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

// The shader model is the index into the table: 2 gives "vs_2_0". Model 0 and anything from 4 up
// give the empty string, so the result is never null.
const char* GetVertexShaderProfile()
{
    static const char* const kProfiles[] = {"", "vs_1_1", "vs_2_0", "vs_3_0"};
    return kProfiles[G().mVertexShaderModel < 4 ? G().mVertexShaderModel : 0];
}

const char* GetPixelShaderProfile()
{
    // Model 1 maps to ps_1_4 here, while the vertex table has vs_1_1 in that place.
    static const char* const kProfiles[] = {"", "ps_1_4", "ps_2_0", "ps_3_0"};
    return kProfiles[G().mPixelShaderModel < 4 ? G().mPixelShaderModel : 0];
}

D3DShader* GetCurrentVertexShader() { return G().mpCurrentVertexShader; }
unsigned GetCurrentVertexShaderVariant() { return G().mCurrentVertexShaderVariant; }

// To be called when a program goes away. Otherwise a new one created at the same address could
// compare equal in SetVertexShaderVariant and never be sent. The device itself is not told.
void ForgetVertexShader(const D3DShader* program)
{
    if (program && G().mpCurrentVertexShader == program)
        G().mpCurrentVertexShader = nullptr;
}

// Each register holds four floats, so count is in registers: startRegister 10 with count 3 writes
// 10, 11 and 12. Null values or a count of zero or less send nothing.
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

namespace {

// Shared end of the scalar, vector and single-matrix setters; count is in floats. A null program,
// a negative variant or a variant without a program is skipped silently.
void SetNamedConstant(D3DShader* program, int variant, const char* name, const float* values, uint32_t count)
{
    if (program == nullptr || variant < 0)
        return;
    // The sign was tested above because the cast would turn -1 into a huge index.
    if (gfx::VertexShader* shader = program->GetProgram(unsigned(variant)))
        shader->SetConstant(name, values, count);
}

} // namespace

void SetShaderConstantFloat(D3DShader* program, int variant, const char* name, float value)
{
    SetNamedConstant(program, variant, name, &value, 1);
}

// The fourth component comes from w, so a caller can pack a separate scalar beside the vector.
void SetShaderConstantVector(D3DShader* program, int variant, const char* name, const Vector3& v, float w)
{
    const float values[4] = {v.x, v.y, v.z, w};
    SetNamedConstant(program, variant, name, values, 4);
}

// The colour's r, g, b and a arrive in the program as x, y, z and w.
void SetShaderConstantVector4(D3DShader* program, int variant, const char* name, const Color& value)
{
    const float values[4] = {value.r, value.g, value.b, value.a};
    SetNamedConstant(program, variant, name, values, 4);
}

// The sixteen floats go in the order Matrix4 stores them; nothing is transposed here.
void SetShaderConstantMatrix(D3DShader* program, int variant, const char* name, const Matrix4& matrix)
{
    SetNamedConstant(program, variant, name, matrix.m, 16);
}

void SetShaderConstantMatrixArray(D3DShader* program, int variant, const char* name, unsigned count,
                                  const Matrix4* matrices)
{
    // Checked here rather than left to SetNamedConstant, because matrices[0] is read below and
    // needs at least one element.
    if (program == nullptr || variant < 0 || matrices == nullptr || count == 0)
        return;
    gfx::VertexShader* shader = program->GetProgram(unsigned(variant));
    if (shader == nullptr)
        return;
    // Matrix4 is sixteen floats and nothing else, so an array of them is one run of floats.
    static_assert(sizeof(Matrix4) == 16 * sizeof(float));
    // The count is in floats: 20 matrices are passed as 320.
    shader->SetConstant(name, matrices[0].m, count * 16u);
}

void SetVertexShaderConstant(unsigned reg, const Vector3& v, float w)
{
    SetVertexShaderConstant(reg, v.x, v.y, v.z, w);
}

void SetVertexShaderConstant(unsigned reg, float x, float y, float z, float w)
{
    // An array of one row, which matches the pointer to groups of four floats that
    // SetVertexShaderConstants takes.
    const float value[1][4] = {{x, y, z, w}};
    SetVertexShaderConstants(reg, value, 1);
}

} // namespace RenderDevice
