#pragma once
// The effect container this layer reads in place of a compiled effect: techniques by name, their
// passes with render and sampler states, GLSL 330 core sources and the vertex inputs each pass
// reads, and the parameters the effect declares. Little-endian with explicit widths:
//
//   "ZFXC", u32 version (1)
//   u32 parameter count, each: string name, u8 type (EffectParameterType), u32 element count
//   u32 technique count, each: string name, u32 pass count, each pass:
//     string name
//     u32 n, n x (u32 render state, u32 value)
//     u32 n, n x (u32 sampler, u32 sampler state, u32 value)
//     u32 n, n x (string sampler name, u32 register)
//     u32 n, n x (u8 usage (DeclUsage), u8 usage index)
//     string vertex GLSL, string fragment GLSL
//
// A string is a u32 length and that many bytes. Readers check every count and length against the
// bytes left, so a damaged container is refused with a reason and never read past its end.

#include "gfx/VertexProgram.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

enum class EffectParameterType : uint8_t {
    kFloat = 0,
    kVector = 1,      // four floats
    kMatrix = 2,      // sixteen floats
    kMatrixArray = 3, // element count matrices
    kTexture = 4,
};

struct EffectParameterDesc {
    std::string mName;
    EffectParameterType mType = EffectParameterType::kFloat;
    uint32_t mElements = 1;
};

struct EffectRenderStateSetting {
    uint32_t mState = 0; // RenderState
    uint32_t mValue = 0;
};

struct EffectSamplerStateSetting {
    uint32_t mSampler = 0;
    uint32_t mState = 0; // SamplerState
    uint32_t mValue = 0;
};

struct EffectSamplerBinding {
    std::string mName; // "Sampler_<parameter>"
    uint32_t mRegister = 0;
};

struct EffectInputSemantic {
    DeclUsage mUsage = DeclUsage::kPosition;
    uint8_t mUsageIndex = 0;
};

struct EffectPassDesc {
    std::string mName;
    std::vector<EffectRenderStateSetting> mRenderStates;
    std::vector<EffectSamplerStateSetting> mSamplerStates;
    std::vector<EffectSamplerBinding> mSamplers;
    std::vector<EffectInputSemantic> mInputs;
    std::string mVertexGlsl;
    std::string mFragmentGlsl;
};

struct EffectTechniqueDesc {
    std::string mName;
    std::vector<EffectPassDesc> mPasses;
};

struct EffectContainer {
    std::vector<EffectParameterDesc> mParameters;
    std::vector<EffectTechniqueDesc> mTechniques;
};

constexpr uint32_t kEffectContainerVersion = 1;
// Matrices one array parameter may hold; more is taken as damage.
constexpr uint32_t kMaxEffectMatrixArray = 256;

// Fills out from the bytes; false with the reason in error for anything damaged or unknown
// (counts or lengths past the end, unknown types, states, usages or samplers, trailing bytes).
bool ReadEffectContainer(const uint8_t* data, size_t size, EffectContainer& out, std::string& error);
std::vector<uint8_t> WriteEffectContainer(const EffectContainer& container);

// Floats a parameter of the type holds.
uint32_t EffectParameterFloats(const EffectParameterDesc& parameter);

} // namespace gfx
