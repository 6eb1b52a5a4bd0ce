// The device's bookkeeping of vertex programs, their layouts and their constant registers.

#include "gfx/Device.h"

#include <cstring>

namespace gfx {

// Every element is checked before anything is allocated, so a refusal leaves *declaration null and
// mLastError names the first bad element. Each declaration made takes the next id.
Result Device::CreateVertexDeclaration(const VertexElement* elements, uint32_t count,
                                       VertexDeclaration** declaration)
{
    if (declaration == nullptr)
        return Result::kInvalidCall;
    *declaration = nullptr;
    if (elements == nullptr || count == 0 || count > kMaxVertexElements) {
        mLastError = "a vertex declaration needs 1 to " + std::to_string(kMaxVertexElements) + " elements";
        return Result::kInvalidCall;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const VertexElement& element = elements[i];
        // kColor is tested on its own, next to the range that ends at kBinormal.
        const bool knownUsage = uint32_t(element.mUsage) <= uint32_t(DeclUsage::kBinormal) ||
                                element.mUsage == DeclUsage::kColor;
        if (element.mStream >= kMaxStreams || DeclTypeSize(element.mType) == 0 || !knownUsage ||
            element.mUsageIndex > kMaxUsageIndex) {
            mLastError = "vertex element " + std::to_string(i) +
                         " has a stream, type, usage or index that does not exist";
            return Result::kInvalidCall;
        }
        // Only the pair of usage and index must be unique: two texture coordinate elements with
        // indices 0 and 1 pass, two with index 0 do not. Offsets are not compared, so elements may
        // overlap.
        for (uint32_t j = 0; j < i; ++j)
            if (elements[j].mUsage == element.mUsage && elements[j].mUsageIndex == element.mUsageIndex) {
                mLastError =
                    "vertex element " + std::to_string(i) + " repeats the usage of element " + std::to_string(j);
                return Result::kInvalidCall;
            }
    }
    *declaration = new VertexDeclaration(std::vector<VertexElement>(elements, elements + count),
                                         mNextVertexDeclarationId++);
    return Result::kOk;
}

Result Device::SetVertexDeclaration(VertexDeclaration* declaration)
{
    // Counted before the old one is released, so setting the declaration already bound cannot drop
    // its last reference. Null just unbinds.
    if (declaration)
        declaration->AddRef();
    if (mpVertexDeclaration)
        mpVertexDeclaration->Release();
    mpVertexDeclaration = declaration;
    return Result::kOk;
}

Result Device::CreateVertexShader(const char* kind, uint32_t variant, VertexShader** shader)
{
    if (shader == nullptr)
        return Result::kInvalidCall;
    *shader = nullptr;
    std::string glsl;
    std::vector<NamedConstant> constants;
    if (!FindVertexProgram(kind, variant, glsl, constants)) {
        // A null kind becomes an empty string here because std::string cannot be built from a null
        // pointer.
        mLastError = "no vertex program " + std::string(kind ? kind : "") + " variant " + std::to_string(variant);
        return Result::kInvalidCall;
    }
    *shader = new VertexShader(kind, std::move(glsl), mNextVertexShaderId++, std::move(constants));
    return Result::kOk;
}

Result Device::SetVertexShader(VertexShader* shader)
{
    // Same order as SetVertexDeclaration, for the same reason.
    if (shader)
        shader->AddRef();
    if (mpVertexShader)
        mpVertexShader->Release();
    mpVertexShader = shader;
    return Result::kOk;
}

Result Device::SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count)
{
    // Testing start first keeps the subtraction from wrapping, and subtracting avoids the overflow
    // that start + count could have. With start two below the limit, a count of 2 passes and 3 is
    // refused. A count of 0 is accepted and copies nothing.
    if (values == nullptr || start >= kMaxVertexShaderConstants || count > kMaxVertexShaderConstants - start)
        return Result::kInvalidCall;
    // A register is four floats, so count is in registers: 3 copies 48 bytes, and values must hold
    // 12 floats.
    std::memcpy(mVertexConstants[start], values, sizeof(float) * 4 * count);
    return Result::kOk;
}

Result Device::GetVertexShaderConstantF(uint32_t start, float* values, uint32_t count) const
{
    // The same bounds as the setter; values must have room for four floats per register.
    if (values == nullptr || start >= kMaxVertexShaderConstants || count > kMaxVertexShaderConstants - start)
        return Result::kInvalidCall;
    std::memcpy(values, mVertexConstants[start], sizeof(float) * 4 * count);
    return Result::kOk;
}

} // namespace gfx
