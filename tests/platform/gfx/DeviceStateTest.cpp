/*
 * Runs tables of accepted and refused values through DeviceState's setters and its static clear
 * check, and compares the Result of each call. The setter tables make a new state object for each
 * row, so no row depends on one before it. Render states, the viewport and transforms are also
 * read back, since a refused call must leave the earlier value in place. The remaining tests cover
 * the values after a reset to a given back buffer size and the pairing of scene calls.
 */
#include "gfx/DeviceState.h"

#include <gtest/gtest.h>

#include <limits>

using namespace gfx;

namespace {

struct RenderCase {
    RenderState mState;
    uint32_t mValue;
    bool mbAccepted;
};

TEST(GfxDeviceState, RenderStateValuesOutsideTheirRangeAreRefusedAndChangeNothing)
{
    const uint32_t nan = FloatBits(std::numeric_limits<float>::quiet_NaN());
    // The rows sit on the edges of the ranges: alpha reference 255 passes and 256 fails, cull
    // modes 0 and 4 fail on either side of the valid codes, colour write 16 fails while 0 passes.
    // Float states travel as raw bits in a uint32_t, so the check has to look at the float: a
    // negative bias passes, NaN and infinity don't. The last two rows use state numbers at and far
    // past kCount.
    const RenderCase cases[] = {
        {RenderState::kZEnable, 1, true},
        {RenderState::kZEnable, 2, false},
        {RenderState::kZFunc, Compare::kNever, true},
        {RenderState::kZFunc, Compare::kAlways, true},
        {RenderState::kZFunc, 0, false}, // what a compare code out of 0..7 becomes
        {RenderState::kZFunc, 9, false},
        {RenderState::kCullMode, Cull::kNone, true},
        {RenderState::kCullMode, 0, false},
        {RenderState::kCullMode, 4, false},
        {RenderState::kSrcBlend, Blend::kSrcAlphaSat, true},
        {RenderState::kDestBlend, Blend::kSrcAlphaSat, false}, // a source factor only
        {RenderState::kDestBlend, Blend::kInvDestColor, true},
        {RenderState::kSrcBlend, 0, false},
        {RenderState::kBlendOp, BlendOp::kMax, true},
        {RenderState::kBlendOp, 6, false},
        {RenderState::kAlphaRef, 255, true},
        {RenderState::kAlphaRef, 256, false},
        {RenderState::kColorWriteEnable, 0, true},
        {RenderState::kColorWriteEnable, 16, false},
        {RenderState::kDepthBias, FloatBits(-0.0005f), true},
        {RenderState::kDepthBias, nan, false},
        {RenderState::kSlopeScaleDepthBias, FloatBits(std::numeric_limits<float>::infinity()), false},
        {RenderState(uint32_t(RenderState::kCount)), 0, false},
        {RenderState(0x7FFFFFFF), 0, false},
    };
    for (const RenderCase& c : cases) {
        DeviceState state;
        uint32_t before = 0;
        // When the state can't be read, as for a number outside the enum, only the refusal is
        // checked, since there is no stored value to compare.
        bool known = Succeeded(state.GetRenderState(c.mState, before));
        Result result = state.SetRenderState(c.mState, c.mValue);
        EXPECT_EQ(result, c.mbAccepted ? Result::kOk : Result::kInvalidCall)
            << RenderStateName(c.mState) << " = " << c.mValue;
        if (known) {
            uint32_t after = 0;
            ASSERT_EQ(state.GetRenderState(c.mState, after), Result::kOk);
            EXPECT_EQ(after, c.mbAccepted ? c.mValue : before) << RenderStateName(c.mState);
        }
    }
}

struct StageCase {
    uint32_t mStage;
    TextureStageState mState;
    uint32_t mValue;
    bool mbAccepted;
};

TEST(GfxDeviceState, SamplerAndStageIndicesAndValuesAreChecked)
{
    // Stages 0 and 7 pass, 8 fails. Arguments are a source combined with modifier bits, so
    // kTexture | kComplement passes, while 7 and 0x40 fail. A result argument may be kTemp but not
    // kTexture. The coordinate index carries a set number, up to 7, beside a generation mode: 1 |
    // kCameraSpaceReflectionVector passes, 8 and 0x50000 fail. Projection is accepted with a count
    // of 3 and refused with a count of 1.
    const StageCase stages[] = {
        {0, TextureStageState::kColorOp, TextureOp::kLerp, true},
        {7, TextureStageState::kColorOp, TextureOp::kBumpEnvMapLuminance, true},
        {8, TextureStageState::kColorOp, TextureOp::kModulate, false},
        {0, TextureStageState::kColorOp, 0, false},
        {0, TextureStageState::kAlphaOp, 27, false},
        {1, TextureStageState::kColorArg1, TextureArg::kTexture | TextureArg::kComplement, true},
        {1, TextureStageState::kColorArg1, TextureArg::kSpecular | TextureArg::kAlphaReplicate, true},
        {1, TextureStageState::kColorArg1, 7, false},
        {1, TextureStageState::kColorArg1, 0x40, false},
        {2, TextureStageState::kResultArg, TextureArg::kTemp, true},
        {2, TextureStageState::kResultArg, TextureArg::kTexture, false},
        {3, TextureStageState::kTexCoordIndex, 7, true},
        {3, TextureStageState::kTexCoordIndex, 1 | TexCoordGen::kCameraSpaceReflectionVector, true},
        {3, TextureStageState::kTexCoordIndex, 8, false},
        {3, TextureStageState::kTexCoordIndex, 0x50000, false},
        {4, TextureStageState::kTextureTransformFlags, TextureTransform::kCount2, true},
        {4, TextureStageState::kTextureTransformFlags, TextureTransform::kCount3 | TextureTransform::kProjected, true},
        {4, TextureStageState::kTextureTransformFlags, TextureTransform::kCount1 | TextureTransform::kProjected, false},
        {4, TextureStageState::kTextureTransformFlags, 5, false},
        {5, TextureStageState::kBumpEnvMat00, FloatBits(0.3f), true},
        {0, TextureStageState(uint32_t(TextureStageState::kCount)), 0, false},
    };
    for (const StageCase& c : stages) {
        DeviceState state;
        EXPECT_EQ(state.SetTextureStageState(c.mStage, c.mState, c.mValue),
                  c.mbAccepted ? Result::kOk : Result::kInvalidCall)
            << "stage " << c.mStage << " " << TextureStageStateName(c.mState) << " = " << c.mValue;
    }

    struct SamplerCase {
        uint32_t mSampler;
        SamplerState mState;
        uint32_t mValue;
        bool mbAccepted;
    };
    // Samplers run to 15, further than the stages. Filters differ by use: kNone is refused for
    // magnification but accepted for mipmaps, and kAnisotropic is accepted for minification but
    // refused for mipmaps. Anisotropy 16 passes and 0 fails.
    const SamplerCase samplers[] = {
        {15, SamplerState::kAddressU, Address::kClamp, true},
        {16, SamplerState::kAddressU, Address::kClamp, false},
        {0, SamplerState::kAddressV, 0, false},
        {0, SamplerState::kAddressW, 5, false},
        {0, SamplerState::kMinFilter, Filter::kAnisotropic, true},
        {0, SamplerState::kMagFilter, Filter::kNone, false},
        {0, SamplerState::kMipFilter, Filter::kNone, true},
        {0, SamplerState::kMipFilter, Filter::kAnisotropic, false},
        {0, SamplerState::kMaxAnisotropy, 16, true},
        {0, SamplerState::kMaxAnisotropy, 0, false},
        {0, SamplerState::kMaxMipLevel, 16, false},
        {0, SamplerState::kBorderColor, 0xFFFFFFFF, true},
    };
    for (const SamplerCase& c : samplers) {
        DeviceState state;
        EXPECT_EQ(state.SetSamplerState(c.mSampler, c.mState, c.mValue),
                  c.mbAccepted ? Result::kOk : Result::kInvalidCall)
            << "sampler " << c.mSampler << " " << SamplerStateName(c.mState) << " = " << c.mValue;
    }
}

TEST(GfxDeviceState, DefaultsAreThoseOfAFreshDevice)
{
    DeviceState state;
    // Two values are moved off their defaults first, so that the checks below show the reset
    // undoing them: cull mode back to kCCW and stage 1 back to kDisable.
    state.SetRenderState(RenderState::kCullMode, Cull::kNone);
    state.SetTextureStageState(1, TextureStageState::kColorOp, TextureOp::kModulate);
    state.ResetToDefaults(640, 480);

    EXPECT_EQ(state.Render(RenderState::kZEnable), 1u);
    EXPECT_EQ(state.Render(RenderState::kZFunc), Compare::kLessEqual);
    EXPECT_EQ(state.Render(RenderState::kCullMode), Cull::kCCW);
    EXPECT_EQ(state.Render(RenderState::kSrcBlend), Blend::kOne);
    EXPECT_EQ(state.Render(RenderState::kDestBlend), Blend::kZero);
    EXPECT_EQ(state.Render(RenderState::kAlphaFunc), Compare::kAlways);
    EXPECT_EQ(state.Render(RenderState::kColorWriteEnable), ColorWrite::kAll);
    EXPECT_EQ(state.Stage(0, TextureStageState::kColorOp), TextureOp::kModulate);
    EXPECT_EQ(state.Stage(1, TextureStageState::kColorOp), TextureOp::kDisable);
    EXPECT_EQ(state.Stage(0, TextureStageState::kAlphaOp), TextureOp::kSelectArg1);
    EXPECT_EQ(state.Stage(5, TextureStageState::kTexCoordIndex), 5u);
    EXPECT_EQ(state.Sampler(9, SamplerState::kAddressU), Address::kWrap);
    EXPECT_EQ(state.Sampler(9, SamplerState::kMipFilter), Filter::kNone);
    const Viewport& v = state.GetViewport();
    EXPECT_EQ(v.mX, 0u);
    EXPECT_EQ(v.mWidth, 640u);
    EXPECT_EQ(v.mHeight, 480u);
    EXPECT_FALSE(state.IsInScene());
}

TEST(GfxDeviceState, ViewportMustLieInsideTheBackBuffer)
{
    struct Case {
        Viewport mViewport;
        bool mbAccepted;
    };
    // A viewport may touch the edge but not cross it: 75 + 449 = 524 fits in 600, 1 + 800 = 801
    // doesn't fit in 800. With x 0xFFFFFFF0 and width 32 a 32-bit sum would be 16 and seem to fit,
    // so the check must not rely on such a sum. Depths stay within 0..1 and in order; equal ones,
    // 0.2 and 0.2, pass.
    const Case cases[] = {
        {{0, 0, 800, 600, 0.0f, 1.0f}, true},
        {{0, 75, 800, 449, 0.0f, 1.0f}, true},
        {{0, 0, 801, 600, 0.0f, 1.0f}, false},
        {{1, 0, 800, 600, 0.0f, 1.0f}, false},
        {{0, 0, 0, 600, 0.0f, 1.0f}, false},
        {{0xFFFFFFF0u, 0, 32, 600, 0.0f, 1.0f}, false}, // would wrap in 32 bits
        {{0, 0, 800, 600, 0.5f, 0.25f}, false},
        {{0, 0, 800, 600, -0.1f, 1.0f}, false},
        {{0, 0, 800, 600, 0.0f, 1.5f}, false},
        {{0, 0, 800, 600, 0.2f, 0.2f}, true},
    };
    for (const Case& c : cases) {
        DeviceState state;
        state.ResetToDefaults(800, 600);
        const Viewport& v = c.mViewport;
        EXPECT_EQ(state.SetViewport(v), c.mbAccepted ? Result::kOk : Result::kInvalidCall)
            << v.mX << "," << v.mY << " " << v.mWidth << "x" << v.mHeight << " z " << v.mMinZ << ".." << v.mMaxZ;
        // Only y 75 differs from the reset value 0, so that row is the one showing that an
        // accepted viewport is stored.
        EXPECT_EQ(state.GetViewport().mY, c.mbAccepted ? v.mY : 0u);
    }
}

TEST(GfxDeviceState, SceneBracketsDoNotNest)
{
    DeviceState state;
    EXPECT_EQ(state.EndScene(), Result::kInvalidCall);
    EXPECT_EQ(state.BeginScene(), Result::kOk);
    // The refused second begin leaves the scene open and adds no level: one EndScene closes it and
    // the next one fails.
    EXPECT_EQ(state.BeginScene(), Result::kInvalidCall);
    EXPECT_TRUE(state.IsInScene());
    EXPECT_EQ(state.EndScene(), Result::kOk);
    EXPECT_EQ(state.EndScene(), Result::kInvalidCall);
}

TEST(GfxDeviceState, ClearNeedsKnownFlagsAndTheBuffersItNames)
{
    using namespace ClearFlag;
    struct Case {
        uint32_t mFlags;
        bool mbDepth, mbStencil;
        float mZ;
        bool mbAccepted;
    };
    // One missing buffer refuses the whole clear: colour with depth fails when there is no depth
    // buffer, even though colour alone would pass. Depth must lie in 0..1, so 1.5 fails. Naming no
    // buffer at all fails, as does the unknown bit 8.
    const Case cases[] = {
        {kTarget, false, false, 1.0f, true},
        {kTarget | kZBuffer, true, false, 1.0f, true},
        {kTarget | kZBuffer, false, false, 1.0f, false},
        {kZBuffer | kStencil, true, false, 1.0f, false},
        {kZBuffer | kStencil, true, true, 0.0f, true},
        {kZBuffer, true, true, 1.5f, false},
        {0, true, true, 1.0f, false},
        {8, true, true, 1.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceState::CheckClear(c.mFlags, c.mbDepth, c.mbStencil, c.mZ),
                  c.mbAccepted ? Result::kOk : Result::kInvalidCall)
            << "flags " << c.mFlags;
}

TEST(GfxDeviceState, TransformsOfUnknownTypeOrNonFiniteValuesAreRefused)
{
    DeviceState state;
    Matrix scale;
    scale.m[0][0] = 2.0f;
    EXPECT_EQ(state.SetTransform(TransformType::kTexture7, scale), Result::kOk);
    Matrix read;
    ASSERT_EQ(state.GetTransform(TransformType::kTexture7, read), Result::kOk);
    EXPECT_EQ(read.m[0][0], 2.0f);

    Matrix bad = scale;
    bad.m[3][1] = std::numeric_limits<float>::infinity();
    // A single non-finite element, here [3][1], refuses the matrix as a whole.
    EXPECT_EQ(state.SetTransform(TransformType::kWorld, bad), Result::kInvalidCall);
    EXPECT_EQ(state.SetTransform(TransformType::kCount, scale), Result::kInvalidCall);
    // Reading the world matrix back shows that the refused one was not stored: the element is
    // still 0, not infinity.
    ASSERT_EQ(state.GetTransform(TransformType::kWorld, read), Result::kOk);
    EXPECT_EQ(read.m[3][1], 0.0f);
}

} // namespace
