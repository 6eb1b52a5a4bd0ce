#pragma once
// The state a device keeps and reads back, with the rules for what may be set. Every back-end
// holds one: it checks a request, stores it, and the back-end then applies the stored value, so
// both back-ends accept and refuse exactly the same calls.

#include "gfx/Result.h"
#include "gfx/States.h"
#include "gfx/Types.h"

#include <cmath>
#include <iterator>

namespace gfx {

class DeviceState {
public:
    DeviceState() { ResetToDefaults(1, 1); }

    // The state a freshly created or reset device starts with; the viewport covers the back buffer.
    void ResetToDefaults(uint32_t backBufferWidth, uint32_t backBufferHeight);

    static bool IsValidRenderState(RenderState state, uint32_t value)
    {
        uint32_t index = static_cast<uint32_t>(state);
        return index < static_cast<uint32_t>(RenderState::kCount) && Accepts(kRenderStateRules[index], value);
    }
    static bool IsValidSamplerState(SamplerState state, uint32_t value)
    {
        uint32_t index = static_cast<uint32_t>(state);
        return index < static_cast<uint32_t>(SamplerState::kCount) && Accepts(kSamplerStateRules[index], value);
    }
    static bool IsValidTextureStageState(TextureStageState state, uint32_t value);

    Result SetRenderState(RenderState state, uint32_t value)
    {
        if (!IsValidRenderState(state, value))
            return Result::kInvalidCall;
        mRender[static_cast<uint32_t>(state)] = value;
        return Result::kOk;
    }
    Result SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value)
    {
        if (sampler >= kMaxSamplers || !IsValidSamplerState(state, value))
            return Result::kInvalidCall;
        mSampler[sampler][static_cast<uint32_t>(state)] = value;
        return Result::kOk;
    }
    Result SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value)
    {
        if (stage >= kMaxTextureStages || !IsValidTextureStageState(state, value))
            return Result::kInvalidCall;
        mStage[stage][static_cast<uint32_t>(state)] = value;
        return Result::kOk;
    }
    Result SetTransform(TransformType type, const Matrix& matrix);
    Result SetViewport(const Viewport& viewport);

    Result GetRenderState(RenderState state, uint32_t& value) const;
    Result GetSamplerState(uint32_t sampler, SamplerState state, uint32_t& value) const;
    Result GetTextureStageState(uint32_t stage, TextureStageState state, uint32_t& value) const;
    Result GetTransform(TransformType type, Matrix& matrix) const;

    // Unchecked reads for back-ends that have already validated the key.
    uint32_t Render(RenderState state) const { return mRender[static_cast<uint32_t>(state)]; }
    uint32_t Sampler(uint32_t sampler, SamplerState state) const
    {
        return mSampler[sampler][static_cast<uint32_t>(state)];
    }
    uint32_t Stage(uint32_t stage, TextureStageState state) const
    {
        return mStage[stage][static_cast<uint32_t>(state)];
    }
    const Viewport& GetViewport() const { return mViewport; }

    // A second BeginScene before EndScene, or an EndScene outside a scene, is refused.
    Result BeginScene();
    Result EndScene();
    bool IsInScene() const { return mbInScene; }

    // A clear needs known flags, a depth buffer for kZBuffer and a stencil buffer for kStencil.
    static Result CheckClear(uint32_t flags, bool hasDepth, bool hasStencil, float z);

    // The surface draws go to now (the back buffer or a render-target texture): viewports must
    // lie inside it.
    uint32_t GetTargetWidth() const { return mTargetWidth; }
    uint32_t GetTargetHeight() const { return mTargetHeight; }
    // A new render target: the viewport becomes the whole of it, as a device does.
    void SetTarget(uint32_t width, uint32_t height);

private:
    // The values a state accepts: low..high, or any finite float when mbFloat.
    struct Rule {
        uint32_t mLow;
        uint32_t mHigh;
        bool mbFloat;
    };
    static bool Accepts(const Rule& rule, uint32_t value)
    {
        if (rule.mbFloat)
            return (value & 0x7F800000u) != 0x7F800000u; // not an infinity or NaN
        return value - rule.mLow <= rule.mHigh - rule.mLow;
    }
    static constexpr Rule kBool = {0, 1, false};
    static constexpr Rule kFloat = {0, 0, true};
    static constexpr Rule kRenderStateRules[] = {
        kBool,                                   // kZEnable
        kBool,                                   // kZWriteEnable
        {Compare::kNever, Compare::kAlways, false}, // kZFunc
        {Cull::kNone, Cull::kCCW, false},           // kCullMode
        kBool,                                   // kAlphaBlendEnable
        {Blend::kZero, Blend::kSrcAlphaSat, false}, // kSrcBlend
        {Blend::kZero, Blend::kInvDestColor, false}, // kDestBlend: saturation is a source factor only
        {BlendOp::kAdd, BlendOp::kMax, false},   // kBlendOp
        kBool,                                   // kAlphaTestEnable
        {Compare::kNever, Compare::kAlways, false}, // kAlphaFunc
        {0, 255, false},                         // kAlphaRef
        {0, ColorWrite::kAll, false},            // kColorWriteEnable
        kFloat,                                  // kDepthBias
        kFloat,                                  // kSlopeScaleDepthBias
        kBool,                                   // kClipping
        kBool,                                   // kLighting
    };
    static_assert(std::size(kRenderStateRules) == static_cast<size_t>(RenderState::kCount));
    static constexpr Rule kSamplerStateRules[] = {
        {Address::kWrap, Address::kBorder, false},    // kAddressU
        {Address::kWrap, Address::kBorder, false},    // kAddressV
        {Address::kWrap, Address::kBorder, false},    // kAddressW
        {0, 0xFFFFFFFFu, false},                      // kBorderColor
        {Filter::kPoint, Filter::kAnisotropic, false}, // kMagFilter
        {Filter::kPoint, Filter::kAnisotropic, false}, // kMinFilter
        {Filter::kNone, Filter::kLinear, false},      // kMipFilter
        kFloat,                                       // kMipMapLodBias
        {0, 15, false},                               // kMaxMipLevel
        {1, 16, false},                               // kMaxAnisotropy
    };
    static_assert(std::size(kSamplerStateRules) == static_cast<size_t>(SamplerState::kCount));

    uint32_t mRender[static_cast<uint32_t>(RenderState::kCount)];
    uint32_t mSampler[kMaxSamplers][static_cast<uint32_t>(SamplerState::kCount)];
    uint32_t mStage[kMaxTextureStages][static_cast<uint32_t>(TextureStageState::kCount)];
    Matrix mTransforms[static_cast<uint32_t>(TransformType::kCount)];
    Viewport mViewport;
    uint32_t mBackBufferWidth = 1;
    uint32_t mBackBufferHeight = 1;
    uint32_t mTargetWidth = 1;
    uint32_t mTargetHeight = 1;
    bool mbInScene = false;
};

} // namespace gfx
