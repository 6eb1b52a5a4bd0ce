/*
 * Keeps the fixed state of the device as raw 32-bit values in arrays indexed by the state enums,
 * along with the transforms, the viewport and the scene flag. Calls that take an index, a matrix
 * or a viewport check it before touching anything, so a refused call leaves both the state and the
 * caller's output as they were. ResetToDefaults and SetTarget set the size that SetViewport
 * measures against, and both replace the viewport, so a caller's own viewport has to be set after
 * them.
 */
#include "gfx/DeviceState.h"

namespace gfx {

namespace {

// Both ends are included.
bool InRange(uint32_t value, uint32_t low, uint32_t high) { return value >= low && value <= high; }
// Float states travel as the bits of a uint32_t; infinities and NaN are turned down.
bool IsFiniteFloat(uint32_t bits) { return std::isfinite(BitsFloat(bits)); }

// An argument is a selector no higher than kConstant, optionally with the complement and
// alpha-replicate flags. Any other bit set makes it invalid.
bool IsTextureArg(uint32_t value)
{
    return (value & TextureArg::kSelectMask) <= TextureArg::kConstant &&
           (value & ~(TextureArg::kSelectMask | TextureArg::kComplement | TextureArg::kAlphaReplicate)) == 0;
}

} // namespace

// Safe to call again at any time for a new back buffer size: nothing here depends on the earlier
// values.
void DeviceState::ResetToDefaults(uint32_t backBufferWidth, uint32_t backBufferHeight)
{
    // Writes the array directly, with no validity check, so the values below have to be legal
    // ones.
    auto set = [this](RenderState state, uint32_t value) { mRender[static_cast<uint32_t>(state)] = value; };
    set(RenderState::kZEnable, 1);
    set(RenderState::kZWriteEnable, 1);
    set(RenderState::kZFunc, Compare::kLessEqual);
    set(RenderState::kCullMode, Cull::kCCW);
    set(RenderState::kAlphaBlendEnable, 0);
    set(RenderState::kSrcBlend, Blend::kOne);
    set(RenderState::kDestBlend, Blend::kZero);
    set(RenderState::kBlendOp, BlendOp::kAdd);
    set(RenderState::kAlphaTestEnable, 0);
    set(RenderState::kAlphaFunc, Compare::kAlways);
    set(RenderState::kAlphaRef, 0);
    set(RenderState::kColorWriteEnable, ColorWrite::kAll);
    set(RenderState::kDepthBias, FloatBits(0.0f));
    set(RenderState::kSlopeScaleDepthBias, FloatBits(0.0f));
    set(RenderState::kClipping, 1);
    set(RenderState::kLighting, 1);

    for (auto& sampler : mSampler) {
        // Hides the render-state set above; this one writes to the sampler of the current turn.
        auto set = [&sampler](SamplerState state, uint32_t value) { sampler[static_cast<uint32_t>(state)] = value; };
        set(SamplerState::kAddressU, Address::kWrap);
        set(SamplerState::kAddressV, Address::kWrap);
        set(SamplerState::kAddressW, Address::kWrap);
        set(SamplerState::kBorderColor, 0);
        set(SamplerState::kMagFilter, Filter::kPoint);
        set(SamplerState::kMinFilter, Filter::kPoint);
        set(SamplerState::kMipFilter, Filter::kNone);
        set(SamplerState::kMipMapLodBias, FloatBits(0.0f));
        set(SamplerState::kMaxMipLevel, 0);
        set(SamplerState::kMaxAnisotropy, 1);
    }

    // Each stage starts out with its own number as texture coordinate index, so stage 3 gets 3,
    // with nothing in the upper 16 bits.
    for (uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
        auto set = [this, stage](TextureStageState state, uint32_t value) {
            mStage[stage][static_cast<uint32_t>(state)] = value;
        };
        // Only the first stage is on: it modulates the texture by the diffuse colour.
        set(TextureStageState::kColorOp, stage == 0 ? TextureOp::kModulate : TextureOp::kDisable);
        set(TextureStageState::kColorArg1, TextureArg::kTexture);
        set(TextureStageState::kColorArg2, TextureArg::kCurrent);
        set(TextureStageState::kAlphaOp, stage == 0 ? TextureOp::kSelectArg1 : TextureOp::kDisable);
        set(TextureStageState::kAlphaArg1, TextureArg::kTexture);
        set(TextureStageState::kAlphaArg2, TextureArg::kCurrent);
        set(TextureStageState::kBumpEnvMat00, FloatBits(0.0f));
        set(TextureStageState::kBumpEnvMat01, FloatBits(0.0f));
        set(TextureStageState::kBumpEnvMat10, FloatBits(0.0f));
        set(TextureStageState::kBumpEnvMat11, FloatBits(0.0f));
        set(TextureStageState::kTexCoordIndex, stage);
        set(TextureStageState::kBumpEnvLScale, FloatBits(0.0f));
        set(TextureStageState::kBumpEnvLOffset, FloatBits(0.0f));
        set(TextureStageState::kTextureTransformFlags, TextureTransform::kDisable);
        set(TextureStageState::kColorArg0, TextureArg::kCurrent);
        set(TextureStageState::kAlphaArg0, TextureArg::kCurrent);
        set(TextureStageState::kResultArg, TextureArg::kCurrent);
    }

    for (auto& transform : mTransforms)
        transform = Matrix{};

    // Drawing starts out on the back buffer, so the target takes its size too. Without that,
    // SetViewport would go on measuring against the previous target.
    mBackBufferWidth = backBufferWidth;
    mBackBufferHeight = backBufferHeight;
    mTargetWidth = backBufferWidth;
    mTargetHeight = backBufferHeight;
    mViewport = Viewport{0, 0, backBufferWidth, backBufferHeight, 0.0f, 1.0f};
    // A reset in the middle of a scene drops that scene: the next BeginScene succeeds and an
    // EndScene before it is refused.
    mbInScene = false;
}

// Judges a value by its state alone, without looking at the stage or at what other states hold.
bool DeviceState::IsValidTextureStageState(TextureStageState state, uint32_t value)
{
    switch (state) {
    case TextureStageState::kColorOp:
    case TextureStageState::kAlphaOp:
        // Relies on the operations being numbered without gaps from kDisable to kLerp, since every
        // number between them is accepted.
        return InRange(value, TextureOp::kDisable, TextureOp::kLerp);
    case TextureStageState::kColorArg0:
    case TextureStageState::kColorArg1:
    case TextureStageState::kColorArg2:
    case TextureStageState::kAlphaArg0:
    case TextureStageState::kAlphaArg1:
    case TextureStageState::kAlphaArg2:
        return IsTextureArg(value);
    case TextureStageState::kResultArg:
        return value == TextureArg::kCurrent || value == TextureArg::kTemp;
    case TextureStageState::kBumpEnvMat00:
    case TextureStageState::kBumpEnvMat01:
    case TextureStageState::kBumpEnvMat10:
    case TextureStageState::kBumpEnvMat11:
    case TextureStageState::kBumpEnvLScale:
    case TextureStageState::kBumpEnvLOffset:
        return IsFiniteFloat(value);
    case TextureStageState::kTexCoordIndex:
        // Two halves in one value: the low 16 bits are an index below kMaxTextureStages, the high
        // 16 bits the generation mode up to kSphereMap. 0x00010002 splits into index 2 and mode 1.
        return (value & 0xFFFF) < kMaxTextureStages && (value >> 16) <= (TexCoordGen::kSphereMap >> 16);
    case TextureStageState::kTextureTransformFlags: {
        // The flag is taken off first so that the count can be compared by itself.
        uint32_t count = value & ~TextureTransform::kProjected;
        // A projected transform divides by its last coordinate, so it needs at least two.
        if (value & TextureTransform::kProjected)
            return InRange(count, TextureTransform::kCount2, TextureTransform::kCount4);
        // Without projection a count of zero is fine as well, so only the upper end is checked.
        return count <= TextureTransform::kCount4;
    }
    // Listed in place of a default, so a compiler that warns about unhandled enumerators can point
    // at a newly added state. Numbers outside the enum also end at the false below.
    case TextureStageState::kCount:
        break;
    }
    return false;
}

Result DeviceState::SetTransform(TransformType type, const Matrix& matrix)
{
    uint32_t index = static_cast<uint32_t>(type);
    if (index >= static_cast<uint32_t>(TransformType::kCount))
        return Result::kInvalidCall;
    // The whole matrix is looked at before any of it is stored, so one infinite or NaN element
    // leaves the old transform complete.
    for (const auto& row : matrix.m)
        for (float v : row)
            if (!std::isfinite(v))
                return Result::kInvalidCall;
    mTransforms[index] = matrix;
    return Result::kOk;
}

// Leaves the back buffer size alone. The viewport becomes the whole target because the old
// rectangle might reach outside a smaller one.
void DeviceState::SetTarget(uint32_t width, uint32_t height)
{
    mTargetWidth = width;
    mTargetHeight = height;
    mViewport = Viewport{0, 0, width, height, 0.0f, 1.0f};
}

Result DeviceState::SetViewport(const Viewport& viewport)
{
    // Widen before adding so that a huge origin cannot wrap into range.
    uint64_t right = uint64_t(viewport.mX) + viewport.mWidth;
    // With mY 0xFFFFFFFF and mHeight 2, a 32-bit sum would be 1 and pass; in 64 bits it is
    // 4294967297 and is refused.
    uint64_t bottom = uint64_t(viewport.mY) + viewport.mHeight;
    // Touching the edge is allowed: mX 600 with mWidth 200 gives 800, which fits a target 800
    // wide.
    if (viewport.mWidth == 0 || viewport.mHeight == 0 || right > mTargetWidth || bottom > mTargetHeight)
        return Result::kInvalidCall;
    // Phrased as what must hold and then negated, so a NaN depth, for which every comparison is
    // false, is refused. Equal depths pass.
    if (!(viewport.mMinZ >= 0.0f && viewport.mMaxZ <= 1.0f && viewport.mMinZ <= viewport.mMaxZ))
        return Result::kInvalidCall;
    mViewport = viewport;
    return Result::kOk;
}

Result DeviceState::GetRenderState(RenderState state, uint32_t& value) const
{
    // kCount is the array's bound; the test has to come before the lookup, as an enum can carry
    // any number cast to it.
    if (static_cast<uint32_t>(state) >= static_cast<uint32_t>(RenderState::kCount))
        return Result::kInvalidCall;
    value = Render(state);
    return Result::kOk;
}

Result DeviceState::GetSamplerState(uint32_t sampler, SamplerState state, uint32_t& value) const
{
    // Two indices reach into the table, so both are checked before it is read.
    if (sampler >= kMaxSamplers || static_cast<uint32_t>(state) >= static_cast<uint32_t>(SamplerState::kCount))
        return Result::kInvalidCall;
    value = Sampler(sampler, state);
    return Result::kOk;
}

Result DeviceState::GetTextureStageState(uint32_t stage, TextureStageState state, uint32_t& value) const
{
    if (stage >= kMaxTextureStages ||
        static_cast<uint32_t>(state) >= static_cast<uint32_t>(TextureStageState::kCount))
        return Result::kInvalidCall;
    value = Stage(stage, state);
    return Result::kOk;
}

Result DeviceState::GetTransform(TransformType type, Matrix& matrix) const
{
    uint32_t index = static_cast<uint32_t>(type);
    if (index >= static_cast<uint32_t>(TransformType::kCount))
        return Result::kInvalidCall;
    // Hands out a copy, so changing it does not alter the stored transform.
    matrix = mTransforms[index];
    return Result::kOk;
}

Result DeviceState::BeginScene()
{
    // Scenes do not nest: a second BeginScene is refused and the first stays open.
    if (mbInScene)
        return Result::kInvalidCall;
    mbInScene = true;
    return Result::kOk;
}

Result DeviceState::EndScene()
{
    // Each EndScene needs its own BeginScene; a second in a row is refused.
    if (!mbInScene)
        return Result::kInvalidCall;
    mbInScene = false;
    return Result::kOk;
}

Result DeviceState::CheckClear(uint32_t flags, bool hasDepth, bool hasStencil, float z)
{
    constexpr uint32_t kKnown = ClearFlag::kTarget | ClearFlag::kZBuffer | ClearFlag::kStencil;
    // At least one buffer must be named, and one unknown bit refuses the whole call.
    if (flags == 0 || (flags & ~kKnown) != 0)
        return Result::kInvalidCall;
    // z counts only when depth is cleared, so a colour clear with z 5 passes. The negated range
    // also refuses NaN.
    if ((flags & ClearFlag::kZBuffer) && (!hasDepth || !(z >= 0.0f && z <= 1.0f)))
        return Result::kInvalidCall;
    if ((flags & ClearFlag::kStencil) && !hasStencil)
        return Result::kInvalidCall;
    return Result::kOk;
}

} // namespace gfx
