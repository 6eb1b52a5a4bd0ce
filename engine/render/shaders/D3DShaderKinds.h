#pragma once
// What the vertex program kinds share: making them, and writing their registers so that a value
// that is not a finite number never reaches the device.

#include "foundation/Matrix4.h"
#include "foundation/Vector3.h"

#include "gfx/VertexProgram.h"

struct Transform;

namespace D3DShaderKinds {

// The 22 kinds in their order: 15 register kinds, then the 7 toon kinds.
void CreateKinds();
void CreateToonKinds();

// One register; components that are not finite numbers go as 0.
void SetRegister(unsigned reg, float x, float y, float z, float w);
inline void SetRegister(unsigned reg, const Vector3& v, float w) { SetRegister(reg, v.x, v.y, v.z, w); }
// The transpose of the matrix into four registers from reg.
void SetTransposed(unsigned reg, const Matrix4& matrix);
// World x View x Projection of the device layer's current transforms.
Matrix4 WorldViewProjection();
bool IsFinite(const Transform& transform);

// The elements the kinds read, each at offset 0 of its stream (the mesh's stream set).
constexpr gfx::VertexElement kPosition{0, 0, gfx::DeclType::kFloat3, gfx::DeclUsage::kPosition, 0};
constexpr gfx::VertexElement kTexCoord0{1, 0, gfx::DeclType::kFloat2, gfx::DeclUsage::kTexCoord, 0};
constexpr gfx::VertexElement kNormal{2, 0, gfx::DeclType::kFloat3, gfx::DeclUsage::kNormal, 0};
constexpr gfx::VertexElement kWeights{3, 0, gfx::DeclType::kFloat3, gfx::DeclUsage::kBlendWeight, 0};
constexpr gfx::VertexElement kIndices{4, 0, gfx::DeclType::kColor, gfx::DeclUsage::kBlendIndices, 0};
constexpr gfx::VertexElement kIndicesAsColour{4, 0, gfx::DeclType::kColor, gfx::DeclUsage::kColor, 0};
constexpr gfx::VertexElement kTexCoord1{5, 0, gfx::DeclType::kFloat2, gfx::DeclUsage::kTexCoord, 1};
constexpr gfx::VertexElement kVertexAlpha{6, 0, gfx::DeclType::kFloat1, gfx::DeclUsage::kPosition, 1};
constexpr gfx::VertexElement kTangent{7, 0, gfx::DeclType::kFloat3, gfx::DeclUsage::kTangent, 0};
constexpr gfx::VertexElement kNormal1{8, 0, gfx::DeclType::kFloat3, gfx::DeclUsage::kNormal, 1};

struct ElementList {
    gfx::VertexElement mElements[8];
    unsigned mCount;
};

} // namespace D3DShaderKinds
