/*
 * Holds the shader half of the alpha test and picks the values for its uniforms from the device
 * state. The shader rounds alpha to an integer first, so 0.5 becomes 128 and equality is exact.
 */
#include "gfx/AlphaTest.h"

namespace gfx {

const char kAlphaTestGlsl[] = R"(
uniform int uZarnAlphaFunc;
uniform int uZarnAlphaRef;

bool ZarnAlphaPasses(float alpha)
{
    int a = int(floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5));
    switch (uZarnAlphaFunc) {
    case 1: return false;
    case 2: return a < uZarnAlphaRef;
    case 3: return a == uZarnAlphaRef;
    case 4: return a <= uZarnAlphaRef;
    case 5: return a > uZarnAlphaRef;
    case 6: return a != uZarnAlphaRef;
    case 7: return a >= uZarnAlphaRef;
    default: return true;
    }
}

void ZarnAlphaTest(float alpha)
{
    if (!ZarnAlphaPasses(alpha))
        discard;
}
)";

AlphaTestUniforms GetAlphaTest(const DeviceState& state)
{
    AlphaTestUniforms uniforms;
    // While the test is off the defaults stand, whatever function and reference the state holds.
    if (state.Render(RenderState::kAlphaTestEnable)) {
        uniforms.mFunction = int(state.Render(RenderState::kAlphaFunc));
        uniforms.mReference = int(state.Render(RenderState::kAlphaRef));
    }
    return uniforms;
}

} // namespace gfx
