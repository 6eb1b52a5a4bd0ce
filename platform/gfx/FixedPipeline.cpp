/*
 * Turns texture-stage state into GLSL source text and makes no OpenGL calls itself.
 * MakeFixedPipelineKey condenses the device state into an array of words, and FixedPixelProgram
 * reads those words back through W to write one block of shader code per active stage. In each
 * block, Argument names the inputs and Operation combines them. The blocks pass their results on
 * through the shader variables current, bump and luminance, so the order in which their lines are
 * written matters. The functions keep nothing between calls: equal keys and bodies give equal
 * text.
 */
#include "gfx/FixedPipeline.h"

#include "gfx/AlphaTest.h"

namespace gfx {

namespace {

// Positions within one stage's block of the key. The last one, kHasTexture, is 9, which fits
// kPerStage = 10; a word added here needs kPerStage raised with it, or it lands in the next
// stage's block.
enum Word { kColourOp, kColourArg0, kColourArg1, kColourArg2, kAlphaOp, kAlphaArg0, kAlphaArg1, kAlphaArg2,
            kCoordSet, kHasTexture };

// Blocks lie one after another, so the alpha operation (4) of stage 2 is word 2 * 10 + 4 = 24.
uint32_t W(const FixedPipelineKey& key, uint32_t stage, Word word)
{
    return key.mWords[stage * FixedPipelineKey::kPerStage + word];
}

// These two operations produce an offset for the following stage instead of a colour, so
// FixedPixelProgram handles them itself and does not pass them to Operation as colour operations.
bool IsBump(uint32_t op) { return op == TextureOp::kBumpEnvMap || op == TextureOp::kBumpEnvMapLuminance; }

// The GLSL value of an argument as a vec4.
std::string Argument(uint32_t arg, uint32_t stage)
{
    std::string value;
    // The mask strips the modifier bits, so a source lands in the same case with or without them;
    // the modifiers are wrapped around the name below.
    switch (arg & TextureArg::kSelectMask) {
    case TextureArg::kDiffuse: value = "diffuse"; break;
    case TextureArg::kCurrent: value = "current"; break;
    case TextureArg::kTexture: value = "tex" + std::to_string(stage); break;
    case TextureArg::kSpecular: value = "specular"; break;
    case TextureArg::kTemp: value = "temp"; break;
    default: value = "tfactor"; break; // the factor and the constant
    }
    // Both modifiers may be set together: texture 0 then becomes (vec4(1.0) - vec4(tex0.a)), one
    // minus its alpha in all four channels.
    if (arg & TextureArg::kAlphaReplicate)
        value = "vec4(" + value + ".a)";
    if (arg & TextureArg::kComplement)
        value = "(vec4(1.0) - " + value + ")";
    return value;
}

// The operation on the arguments a0, a1 and a2 (vec4), as an expression over the channels sw
// ("rgb" or "a").
std::string Operation(uint32_t op, uint32_t stage, const std::string& sw)
{
    // These are the shader's own variables a0, a1 and a2, which FixedPixelProgram assigns just
    // before the line that uses the expression. Results may leave 0..1 here; the caller wraps them
    // in a clamp.
    const std::string a0 = "a0." + sw, a1 = "a1." + sw, a2 = "a2." + sw;
    const std::string tex = "tex" + std::to_string(stage);
    const bool colour = sw == "rgb";
    switch (op) {
    case TextureOp::kSelectArg2: return a2;
    case TextureOp::kModulate: return a1 + " * " + a2;
    case TextureOp::kModulate2x: return a1 + " * " + a2 + " * 2.0";
    case TextureOp::kModulate4x: return a1 + " * " + a2 + " * 4.0";
    case TextureOp::kAdd: return a1 + " + " + a2;
    case TextureOp::kAddSigned: return a1 + " + " + a2 + " - 0.5";
    case TextureOp::kAddSigned2x: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case TextureOp::kSubtract: return a1 + " - " + a2;
    // The product keeps the sum from passing 1 for inputs in 0..1: 0.5 and 0.5 give 0.5 + 0.5 -
    // 0.25 = 0.75.
    case TextureOp::kAddSmooth: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // GLSL's mix returns its first value at weight 0 and its second at 1, so a2 comes first for
    // the alpha to be the share of a1.
    case TextureOp::kBlendDiffuseAlpha: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case TextureOp::kBlendTextureAlpha: return "mix(" + a2 + ", " + a1 + ", " + tex + ".a)";
    case TextureOp::kBlendFactorAlpha: return "mix(" + a2 + ", " + a1 + ", tfactor.a)";
    case TextureOp::kBlendTextureAlphaPM: return a1 + " + " + a2 + " * (1.0 - " + tex + ".a)";
    case TextureOp::kBlendCurrentAlpha: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case TextureOp::kMultiplyAdd: return a0 + " + " + a1 + " * " + a2;
    case TextureOp::kLerp: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    // The dot product uses the rgb of both arguments even for the alpha channel, and the
    // constructor spreads the one number over the channels wanted. Arguments are widened from 0..1
    // to -1..1 first, so 0.5 counts as 0.
    case TextureOp::kDotProduct3:
        return (colour ? "vec3" : "float") + std::string("(dot(a1.rgb * 2.0 - 1.0, a2.rgb * 2.0 - 1.0))");
    default: break;
    }
    // These mix the alpha of a1 with rgb values, so they cannot be written with one channel
    // suffix. Asked for alpha, they fall through to a1.
    if (colour) {
        switch (op) {
        case TextureOp::kModulateAlphaAddColor: return "a1.rgb + a1.a * a2.rgb";
        case TextureOp::kModulateColorAddAlpha: return "a1.rgb * a2.rgb + a1.a";
        case TextureOp::kModulateInvAlphaAddColor: return "(1.0 - a1.a) * a2.rgb + a1.rgb";
        case TextureOp::kModulateInvColorAddAlpha: return "(1.0 - a1.rgb) * a2.rgb + a1.a";
        default: break;
        }
    }
    return a1; // SELECTARG1, and what has no meaning on its own for these channels
}

} // namespace

// Folds in every word that operator== compares, so equal keys hash alike. Different keys may still
// collide, and equality has to decide between them.
size_t FixedPipelineKey::Hash() const
{
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t word : mWords) {
        hash ^= word;
        hash *= 1099511628211ull;
    }
    return size_t(hash);
}

// Words that are not written stay zero, so whatever is set on stages past the end of the chain
// leaves the key unchanged. Arguments are copied whether or not the operation reads them.
FixedPipelineKey MakeFixedPipelineKey(const DeviceState& state, uint32_t boundTextures)
{
    FixedPipelineKey key;
    bool ended = false;
    for (uint32_t stage = 0; stage < kFixedStages; ++stage) {
        uint32_t* w = &key.mWords[stage * FixedPipelineKey::kPerStage];
        const uint32_t colourOp = state.Stage(stage, TextureStageState::kColorOp);
        // The first disabled colour operation ends the chain: the stages after it do not count.
        if (ended || colourOp == TextureOp::kDisable) {
            // Stays set for the remaining stages: with modulate, disable, modulate, stage 2 is
            // stored as disabled too.
            ended = true;
            w[kColourOp] = TextureOp::kDisable;
            continue;
        }
        w[kColourOp] = colourOp;
        w[kColourArg0] = state.Stage(stage, TextureStageState::kColorArg0);
        w[kColourArg1] = state.Stage(stage, TextureStageState::kColorArg1);
        w[kColourArg2] = state.Stage(stage, TextureStageState::kColorArg2);
        w[kAlphaOp] = state.Stage(stage, TextureStageState::kAlphaOp);
        w[kAlphaArg0] = state.Stage(stage, TextureStageState::kAlphaArg0);
        w[kAlphaArg1] = state.Stage(stage, TextureStageState::kAlphaArg1);
        w[kAlphaArg2] = state.Stage(stage, TextureStageState::kAlphaArg2);
        // The low 16 bits hold the set's number; the upper bits do not reach the key.
        w[kCoordSet] = state.Stage(stage, TextureStageState::kTexCoordIndex) & 0xFFFF;
        w[kHasTexture] = (boundTextures >> stage) & 1u;
    }
    return key;
}

std::string FixedVertexProgram()
{
    // The z correction maps depth 0..w to -w..w, OpenGL's default clip range: z = 0 becomes -w and
    // z = w stays w.
    return R"(#version 330 core
layout(location = 0) in vec3 aZarnPosition;
layout(location = 1) in vec4 aZarnColour;
layout(location = 2) in vec2 aZarnTexCoord0;
layout(location = 3) in vec2 aZarnTexCoord1;
uniform mat4 uZarnWorldViewProjection;
uniform bool uZarnDepthZeroToOne;
out vec4 vZarnColour;
out vec2 vZarnTexCoord0;
out vec2 vZarnTexCoord1;
void main()
{
    // The matrices are row-major for row vectors; read column-major they are already transposed.
    gl_Position = uZarnWorldViewProjection * vec4(aZarnPosition, 1.0);
    if (!uZarnDepthZeroToOne)
        gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;
    vZarnColour = aZarnColour;
    vZarnTexCoord0 = aZarnTexCoord0;
    vZarnTexCoord1 = aZarnTexCoord1;
}
)";
}

// A body that is not empty replaces the stages, and the key is then not read. Either way the same
// declarations come before and the alpha test after.
std::string FixedPixelProgram(const FixedPipelineKey& key, const std::string& body)
{
    std::string s = "#version 330 core\n"
                    "in vec4 vZarnColour;\nin vec2 vZarnTexCoord0;\nin vec2 vZarnTexCoord1;\n"
                    "uniform sampler2D uZarnTexture0;\nuniform sampler2D uZarnTexture1;\n"
                    "uniform sampler2D uZarnTexture2;\nuniform sampler2D uZarnTexture3;\n"
                    "uniform vec4 uZarnBumpMatrix[4];\nuniform vec2 uZarnBumpLuminance[4];\n"
                    "out vec4 oZarnColour;\n";
    s += kAlphaTestGlsl;
    // Starting values for the first stage, and visible to a body as well. Because current starts
    // as the vertex colour, a key with stage 0 disabled outputs that colour.
    s += "void main()\n{\n"
         "    vec4 diffuse = vZarnColour;\n    vec4 specular = vec4(0.0);\n    vec4 tfactor = vec4(1.0);\n"
         "    vec4 current = diffuse;\n    vec4 temp = vec4(0.0);\n    vec2 bump = vec2(0.0);\n"
         "    float luminance = 1.0;\n    vec4 a0, a1, a2;\n";
    if (!body.empty()) {
        s += "    vec4 colour = current;\n" + body + "\n    current = colour;\n";
    } else {
        for (uint32_t stage = 0; stage < kFixedStages; ++stage) {
            const uint32_t colourOp = W(key, stage, kColourOp);
            if (colourOp == TextureOp::kDisable)
                break;
            const std::string n = std::to_string(stage);
            // The vertex stage passes two coordinate sets; a stage reading another reads (0, 0).
            const uint32_t set = W(key, stage, kCoordSet);
            const std::string coords = set == 0 ? "vZarnTexCoord0" : set == 1 ? "vZarnTexCoord1" : "vec2(0.0)";
            s += "    // stage " + n + "\n";
            if (W(key, stage, kHasTexture))
                s += "    vec4 tex" + n + " = texture(uZarnTexture" + n + ", " + coords + " + bump);\n";
            else
                s += "    vec4 tex" + n + " = vec4(1.0);\n";
            // Here luminance still holds what the previous stage computed. This must come before
            // the lines below, which overwrite it for the next stage.
            if (stage > 0 && IsBump(W(key, stage - 1, kColourOp)))
                s += "    tex" + n + ".rgb *= luminance;\n";
            if (IsBump(colourOp)) {
                // The stage's texture holds signed du and dv; its matrix turns them into an
                // offset of the next stage's coordinates. Its colour passes the current one on.
                s += "    bump = vec2(tex" + n + ".r * uZarnBumpMatrix[" + n + "].x + tex" + n + ".g * uZarnBumpMatrix[" +
                     n + "].z, tex" + n + ".r * uZarnBumpMatrix[" + n + "].y + tex" + n + ".g * uZarnBumpMatrix[" + n +
                     "].w);\n";
                if (colourOp == TextureOp::kBumpEnvMapLuminance)
                    s += "    luminance = clamp(tex" + n + ".b * uZarnBumpLuminance[" + n + "].x + uZarnBumpLuminance[" +
                         n + "].y, 0.0, 1.0);\n";
                else
                    s += "    luminance = 1.0;\n";
            } else {
                // Clears the offset and luminance, so a bump stage affects just the one after it.
                s += "    bump = vec2(0.0);\n    luminance = 1.0;\n";
            }
            // The arguments are whole vec4 values because some colour operations also read a1.a.
            // The alpha half reuses the same three variables, so the colour result has to be
            // computed before they are assigned again.
            s += "    a0 = " + Argument(W(key, stage, kColourArg0), stage) + ";\n";
            s += "    a1 = " + Argument(W(key, stage, kColourArg1), stage) + ";\n";
            s += "    a2 = " + Argument(W(key, stage, kColourArg2), stage) + ";\n";
            const std::string colour = IsBump(colourOp) ? std::string("current.rgb") : Operation(colourOp, stage, "rgb");
            // Kept in a variable of its own: the alpha arguments may still name current, which
            // must hold the previous stage's result until both halves are done.
            s += "    vec3 colour" + n + " = clamp(" + colour + ", 0.0, 1.0);\n";
            s += "    a0 = " + Argument(W(key, stage, kAlphaArg0), stage) + ";\n";
            s += "    a1 = " + Argument(W(key, stage, kAlphaArg1), stage) + ";\n";
            s += "    a2 = " + Argument(W(key, stage, kAlphaArg2), stage) + ";\n";
            // Unlike a disabled colour operation, a disabled alpha operation does not end the
            // chain; it passes the current alpha on.
            const uint32_t alphaOp = W(key, stage, kAlphaOp);
            const std::string alpha = alphaOp == TextureOp::kDisable ? std::string("current.a")
                                                                     : Operation(alphaOp, stage, "a");
            s += "    current = vec4(colour" + n + ", clamp(" + alpha + ", 0.0, 1.0));\n";
        }
    }
    s += "    ZarnAlphaTest(current.a);\n    oZarnColour = current;\n}\n";
    return s;
}

} // namespace gfx
