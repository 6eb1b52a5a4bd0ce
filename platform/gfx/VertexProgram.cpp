/*
 * Gives the stored size of vertex element types, and sets or finds a vertex shader's named
 * constants by comparing names exactly, one after another.
 */
#include "gfx/VertexProgram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gfx {

uint32_t DeclTypeSize(DeclType type)
{
    switch (type) {
    case DeclType::kFloat1: return 4;
    case DeclType::kFloat2: return 8;
    case DeclType::kFloat3: return 12;
    case DeclType::kFloat4: return 16;
    case DeclType::kColor:
    case DeclType::kUByte4:
    case DeclType::kShort2:
    case DeclType::kUByte4N:
    case DeclType::kShort2N: return 4;
    case DeclType::kShort4:
    case DeclType::kShort4N: return 8;
    }
    // Reached only by a value outside the enumeration, such as one cast from a raw number.
    return 0;
}

bool VertexShader::SetConstant(const char* name, const float* values, uint32_t count)
{
    if (name == nullptr || values == nullptr)
        return false;
    for (NamedConstant& constant : mConstants)
        if (constant.mName == name) {
            // A value that is no number would spread through every vertex; it goes as 0.
            const size_t n = std::min<size_t>(count, constant.mValues.size());
            // Stops at the smaller count: 16 floats given to a 4-float constant fill those 4, and
            // 2 floats leave its last two as they were.
            for (size_t i = 0; i < n; ++i)
                constant.mValues[i] = std::isfinite(values[i]) ? values[i] : 0.0f;
            return true;
        }
    return false;
}

// The pointer leads into the shader's own storage, so a later SetConstant shows through it.
const std::vector<float>* VertexShader::FindConstant(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const NamedConstant& constant : mConstants)
        if (constant.mName == name)
            return &constant.mValues;
    return nullptr;
}

} // namespace gfx
