#include "gfx/VertexProgram.h"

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
    return 0;
}

} // namespace gfx
