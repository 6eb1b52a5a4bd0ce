#pragma once
// A pixel program made from program text the engine hands over. The layer holds its own GLSL
// for each program text it knows (FindPixelProgramGlsl); any other text is refused, so a game
// cannot hand the device code of its own. Counted as textures are.

#include "gfx/RefCounted.h"

#include <cstdint>
#include <string>

namespace gfx {

class PixelShader : public RefCounted {
public:
    explicit PixelShader(std::string glsl, uint32_t id) : mGlsl(std::move(glsl)), mId(id) {}
    // The body of the fragment program: it sets vec4 colour from the same inputs the generated
    // programs read (see FixedPipeline.h).
    const std::string& GetGlsl() const { return mGlsl; }
    uint32_t GetId() const { return mId; }

private:
    ~PixelShader() override = default;
    std::string mGlsl;
    uint32_t mId;
};

// The layer's GLSL for a program text, or null for a text it does not know.
const char* FindPixelProgramGlsl(const char* text);

} // namespace gfx
