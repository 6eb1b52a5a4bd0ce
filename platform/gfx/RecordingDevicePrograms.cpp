// How the recording device writes down vertex programs, their layouts and their constants.

#include "gfx/RecordingDevice.h"

#include <cstdio>

namespace gfx {

namespace {

const char* UsageName(DeclUsage usage)
{
    switch (usage) {
    case DeclUsage::kPosition: return "POSITION";
    case DeclUsage::kBlendWeight: return "BLENDWEIGHT";
    case DeclUsage::kBlendIndices: return "BLENDINDICES";
    case DeclUsage::kNormal: return "NORMAL";
    case DeclUsage::kPSize: return "PSIZE";
    case DeclUsage::kTexCoord: return "TEXCOORD";
    case DeclUsage::kTangent: return "TANGENT";
    case DeclUsage::kBinormal: return "BINORMAL";
    case DeclUsage::kColor: return "COLOR";
    }
    // Reached by a value that has no case above, so the log text can still be built.
    return "?";
}

// %g keeps six significant digits and drops trailing zeros, so 1.0f reads "1" and 0.5f reads
// "0.5". Values that differ only beyond those digits look the same in the log. The longest float
// text fits the buffer with room to spare.
std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

} // namespace

Result RecordingDevice::CreateVertexDeclaration(const VertexElement* elements, uint32_t count,
                                                VertexDeclaration** declaration)
{
    std::string call = "CreateVertexDeclaration(";
    // The text is built before the base class has checked the arguments, so the loop itself guards
    // against null elements and stops at kMaxVertexElements however large count is.
    for (uint32_t i = 0; elements && i < count && i < kMaxVertexElements; ++i) {
        if (i)
            call += ' ';
        call += UsageName(elements[i].mUsage);
        call += std::to_string(elements[i].mUsageIndex);
    }
    call += ")";
    const Result result = Device::CreateVertexDeclaration(elements, count, declaration);
    // The new object's id is read only after success; on failure the call is logged without one.
    if (result != Result::kOk)
        return Log(call, result);
    return Log(call + " = declaration " + std::to_string((*declaration)->GetId()), result);
}

Result RecordingDevice::SetVertexDeclaration(VertexDeclaration* declaration)
{
    return Log("SetVertexDeclaration(" +
                   (declaration ? "declaration " + std::to_string(declaration->GetId()) : std::string("null")) + ")",
               Device::SetVertexDeclaration(declaration));
}

Result RecordingDevice::CreateVertexShader(const char* kind, uint32_t variant, VertexShader** shader)
{
    std::string call = "CreateVertexShader(";
    // Appending a null pointer to a std::string is undefined, so a null kind is logged as empty
    // text.
    call += kind ? kind : "";
    call += ", ";
    call += std::to_string(variant);
    call += ')';
    const Result result = Device::CreateVertexShader(kind, variant, shader);
    if (result != Result::kOk)
        return Log(call, result);
    return Log(call + " = vertex shader " + std::to_string((*shader)->GetId()), result);
}

Result RecordingDevice::SetVertexShader(VertexShader* shader)
{
    return Log("SetVertexShader(" +
                   (shader ? "vertex shader " + std::to_string(shader->GetId()) : std::string("null")) + ")",
               Device::SetVertexShader(shader));
}

Result RecordingDevice::SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count)
{
    std::string call = "SetVertexShaderConstantF(" + std::to_string(start);
    const Result result = Device::SetVertexShaderConstantF(start, values, count);
    // A refused call logs the register count instead of the values, because the pointer or range
    // may be what was wrong and must not be read.
    if (result != Result::kOk)
        return Log(call + ", " + std::to_string(count) + ")", result);
    // Each register is four floats: a comma opens a register and spaces part its components. Start
    // 4 with two registers gives "SetVertexShaderConstantF(4, 1 0 0 0, 0 1 0 0)".
    for (uint32_t i = 0; i < count * 4; ++i)
        call += (i % 4 ? " " : ", ") + Number(values[i]);
    return Log(call + ")", result);
}

} // namespace gfx
