#pragma once
// The programs that stand in for the fixed-function pipeline. The vertex stage transforms by
// world x view x projection and passes the vertex colour and two sets of texture coordinates.
// The pixel stage is generated from the texture-stage states of stages 0 to 3: each stage's
// colour and alpha operation on its arguments, DISABLE ending the chain, BUMPENVMAP and
// BUMPENVMAPLUMINANCE perturbing the next stage's coordinates by the stage's 2x2 matrix (with
// luminance scale and offset), TEXCOORDINDEX choosing the coordinate set; then the alpha test.
// The operations and arguments make up the program's key; the matrices, scales and offsets are
// uniforms, so changing them never makes a new program. A stage without a texture reads opaque
// white, so untextured draws (lines, overlays) keep their vertex colour; there is no specular
// colour (0) and the texture factor is opaque white.

#include "gfx/DeviceState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace gfx {

constexpr uint32_t kFixedStages = 4;

// What decides the generated pixel program.
struct FixedPipelineKey {
    // Per stage: colour op, arg0, arg1, arg2; alpha op, arg0, arg1, arg2; coordinate set;
    // whether a texture is bound.
    static constexpr uint32_t kPerStage = 10;
    std::array<uint32_t, kFixedStages * kPerStage> mWords{};

    bool operator==(const FixedPipelineKey&) const = default;
    size_t Hash() const;
};

// boundTextures: bit n set when stage n has a texture.
FixedPipelineKey MakeFixedPipelineKey(const DeviceState& state, uint32_t boundTextures);

// GLSL 3.30 sources, #version line included. Vertex inputs: location 0 position, 1 colour,
// 2 and 3 the texture coordinates; uniforms uZarnWorldViewProjection (row vectors, as the
// device's matrices) and uZarnDepthZeroToOne.
std::string FixedVertexProgram();
// The pixel program for a key. Uniforms: uZarnTexture0..3 (samplers 0..3), uZarnBumpMatrix[4]
// (mat00, mat01, mat10, mat11), uZarnBumpLuminance[4] (scale, offset) and the alpha test's.
// body: a program's own body in place of the stages (PixelShader::GetGlsl); empty for none.
std::string FixedPixelProgram(const FixedPipelineKey& key, const std::string& body = std::string());

} // namespace gfx
