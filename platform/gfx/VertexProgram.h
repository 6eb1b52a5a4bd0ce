#pragma once
// Vertex programs and the vertex layouts they read. A program is named by its kind; the layer
// holds its own GLSL for each kind it knows, so a game cannot hand the device code of its own.
// A declaration lists where each input of a program lies in the streams. Both are counted as
// textures are.

#include "gfx/RefCounted.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

// How an element is stored.
enum class DeclType : uint8_t {
    kFloat1 = 0,
    kFloat2 = 1,
    kFloat3 = 2,
    kFloat4 = 3,
    kColor = 4,   // four bytes B, G, R, A, read normalised
    kUByte4 = 5,
    kShort2 = 6,
    kShort4 = 7,
    kUByte4N = 8,
    kShort2N = 9,
    kShort4N = 10,
};

// What an element means to the program.
enum class DeclUsage : uint8_t {
    kPosition = 0,
    kBlendWeight = 1,
    kBlendIndices = 2,
    kNormal = 3,
    kPSize = 4,
    kTexCoord = 5,
    kTangent = 6,
    kBinormal = 7,
    kColor = 10,
};

struct VertexElement {
    uint16_t mStream = 0;
    uint16_t mOffset = 0;
    DeclType mType = DeclType::kFloat3;
    DeclUsage mUsage = DeclUsage::kPosition;
    uint8_t mUsageIndex = 0;
};

constexpr uint32_t kMaxVertexElements = 64;
constexpr uint32_t kMaxUsageIndex = 15;
// Registers of four floats a vertex program reads its constants from.
constexpr uint32_t kMaxVertexShaderConstants = 256;
// The registers the layer's programs for the register kinds read: c0 to c95 as the engine's
// programs lay them out, then c96 and c97 for a third point light.
constexpr uint32_t kProgramRegisters = 98;

// Bytes an element of the type takes; 0 for a type the layer does not know.
uint32_t DeclTypeSize(DeclType type);

// The program input an element feeds: 0 POSITION0, 1 TEXCOORD0, 2 NORMAL0, 3 BLENDWEIGHT0,
// 4 BLENDINDICES0 or COLOR0, 5 TEXCOORD1, 6 POSITION1 (vertex alpha), 7 TANGENT0, 8 NORMAL1,
// 9 TEXCOORD2; kNoLocation for an element no program reads.
constexpr uint32_t kNoLocation = ~0u;
constexpr uint32_t kVertexProgramInputs = 10;
uint32_t VertexElementLocation(const VertexElement& element);

class VertexDeclaration : public RefCounted {
public:
    VertexDeclaration(std::vector<VertexElement> elements, uint32_t id) : mElements(std::move(elements)), mId(id) {}

    const std::vector<VertexElement>& GetElements() const { return mElements; }
    uint32_t GetId() const { return mId; }

private:
    ~VertexDeclaration() override = default;
    std::vector<VertexElement> mElements;
    uint32_t mId;
};

// A named constant a program declares, with the floats it holds (4 for a vector, 16 per matrix).
struct NamedConstant {
    std::string mName;
    std::vector<float> mValues;
};

class VertexShader : public RefCounted {
public:
    VertexShader(std::string kind, std::string glsl, uint32_t id, std::vector<NamedConstant> constants = {})
        : mKind(std::move(kind)), mGlsl(std::move(glsl)), mId(id), mConstants(std::move(constants))
    {
    }

    const std::string& GetKind() const { return mKind; }
    const std::string& GetGlsl() const { return mGlsl; }
    uint32_t GetId() const { return mId; }
    // Copies up to the constant's size from values (the rest keep theirs; a value that is not a
    // finite number goes as 0); false, changing nothing, for a name the program does not declare.
    bool SetConstant(const char* name, const float* values, uint32_t count);
    // The constant's floats, or null for a name the program does not declare.
    const std::vector<float>* FindConstant(const char* name) const;
    const std::vector<NamedConstant>& GetConstants() const { return mConstants; }

private:
    ~VertexShader() override = default;
    std::string mKind;
    std::string mGlsl;
    uint32_t mId;
    std::vector<NamedConstant> mConstants;
};

// The layer's GLSL for a kind's variant and the named constants it reads (zeroed); false for a
// kind or variant the layer does not know.
bool FindVertexProgram(const char* kind, uint32_t variant, std::string& glsl, std::vector<NamedConstant>& constants);

} // namespace gfx
