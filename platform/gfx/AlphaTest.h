#pragma once
// The alpha test has no fixed stage in OpenGL 3.3 core: each pixel program includes
// kAlphaTestGlsl, calls ZarnAlphaTest(alpha) before writing its colour, and is given the two
// uniforms from GetAlphaTest before it draws. The comparison is made on the alpha as the 8-bit
// back buffer would store it, so "greater than 127" passes 128 and refuses 127 exactly.

#include "gfx/DeviceState.h"

namespace gfx {

// GLSL 3.30 source (without the #version line): uniforms uZarnAlphaFunc (a Compare value) and
// uZarnAlphaRef (0..255), and void ZarnAlphaTest(float alpha), which discards refused pixels.
extern const char kAlphaTestGlsl[];

struct AlphaTestUniforms {
    int mFunction = int(Compare::kAlways); // kAlways while the test is off
    int mReference = 0;
};

AlphaTestUniforms GetAlphaTest(const DeviceState& state);

} // namespace gfx
