#pragma once
// The names and values of the device's render, sampler and texture-stage states and transforms.
// State types are numbered densely for this layer; the values keep the numbering the renderer's
// tables are written in (compare functions 1-8, cull modes 1-3, texture operations 1-26 and so on).
// Float-valued states carry the bits of a 32-bit float (see FloatBits).

#include <cstdint>
#include <cstring>

namespace gfx {

enum class RenderState : uint32_t {
    kZEnable,             // bool
    kZWriteEnable,        // bool
    kZFunc,               // Compare
    kCullMode,            // Cull
    kAlphaBlendEnable,    // bool
    kSrcBlend,            // Blend
    kDestBlend,           // Blend
    kBlendOp,             // BlendOp
    kAlphaTestEnable,     // bool; the test runs in the pixel program (AlphaTest.h)
    kAlphaFunc,           // Compare
    kAlphaRef,            // 0..255
    kColorWriteEnable,    // ColorWrite mask 0..15
    kDepthBias,           // float bits, in depth-buffer units of 0..1
    kSlopeScaleDepthBias, // float bits
    kClipping,            // bool; clipping is always on, kept for read-back
    kLighting,            // bool; there is no fixed lighting, kept for the programs to read
    kCount
};

enum class SamplerState : uint32_t {
    kAddressU,      // Address
    kAddressV,      // Address
    kAddressW,      // Address
    kBorderColor,   // 0xAARRGGBB
    kMagFilter,     // Filter (no kNone)
    kMinFilter,     // Filter (no kNone)
    kMipFilter,     // Filter kNone, kPoint or kLinear
    kMipMapLodBias, // float bits
    kMaxMipLevel,   // most detailed mip level used, 0..15
    kMaxAnisotropy, // 1..16
    kCount
};

enum class TextureStageState : uint32_t {
    kColorOp,   // TextureOp
    kColorArg1, // TextureArg
    kColorArg2,
    kAlphaOp,   // TextureOp
    kAlphaArg1,
    kAlphaArg2,
    kBumpEnvMat00, // float bits
    kBumpEnvMat01,
    kBumpEnvMat10,
    kBumpEnvMat11,
    kTexCoordIndex, // coordinate set 0..7, optionally | TexCoordGen
    kBumpEnvLScale, // float bits
    kBumpEnvLOffset,
    kTextureTransformFlags, // 0 off, 1..4 coordinates, optionally | kTransformProjected
    kColorArg0,
    kAlphaArg0,
    kResultArg, // TextureArg kCurrent or kTemp
    kCount
};

enum class TransformType : uint32_t {
    kWorld,
    kView,
    kProjection,
    kTexture0, // kTexture0 + n for stage n, up to kTexture7
    kTexture7 = kTexture0 + 7,
    kCount
};

constexpr uint32_t kMaxSamplers = 16;
constexpr uint32_t kMaxTextureStages = 8;

namespace Compare {
enum : uint32_t { kNever = 1, kLess, kEqual, kLessEqual, kGreater, kNotEqual, kGreaterEqual, kAlways };
}
namespace Cull {
enum : uint32_t { kNone = 1, kCW = 2, kCCW = 3 };
}
namespace Blend {
enum : uint32_t {
    kZero = 1, kOne, kSrcColor, kInvSrcColor, kSrcAlpha, kInvSrcAlpha, kDestAlpha, kInvDestAlpha,
    kDestColor, kInvDestColor, kSrcAlphaSat
};
}
namespace BlendOp {
enum : uint32_t { kAdd = 1, kSubtract, kRevSubtract, kMin, kMax };
}
namespace ColorWrite {
enum : uint32_t { kRed = 1, kGreen = 2, kBlue = 4, kAlpha = 8, kAll = 15 };
}
namespace Address {
enum : uint32_t { kWrap = 1, kMirror, kClamp, kBorder };
}
namespace Filter {
enum : uint32_t { kNone = 0, kPoint, kLinear, kAnisotropic };
}
namespace TextureOp {
enum : uint32_t {
    kDisable = 1, kSelectArg1, kSelectArg2, kModulate, kModulate2x, kModulate4x, kAdd, kAddSigned,
    kAddSigned2x, kSubtract, kAddSmooth, kBlendDiffuseAlpha, kBlendTextureAlpha, kBlendFactorAlpha,
    kBlendTextureAlphaPM, kBlendCurrentAlpha, kPremodulate, kModulateAlphaAddColor,
    kModulateColorAddAlpha, kModulateInvAlphaAddColor, kModulateInvColorAddAlpha, kBumpEnvMap,
    kBumpEnvMapLuminance, kDotProduct3, kMultiplyAdd, kLerp
};
}
namespace TextureArg {
enum : uint32_t {
    kDiffuse = 0, kCurrent, kTexture, kTFactor, kSpecular, kTemp, kConstant,
    kSelectMask = 0x0F, kComplement = 0x10, kAlphaReplicate = 0x20
};
}
namespace TexCoordGen {
enum : uint32_t {
    kPassThru = 0, kCameraSpaceNormal = 0x10000, kCameraSpacePosition = 0x20000,
    kCameraSpaceReflectionVector = 0x30000, kSphereMap = 0x40000
};
}
namespace TextureTransform {
enum : uint32_t { kDisable = 0, kCount1, kCount2, kCount3, kCount4, kProjected = 0x100 };
}

// The bit of Caps::mTextureOpCaps that says a TextureOp is available.
constexpr uint32_t TextureOpCap(uint32_t op) { return op >= 1 && op <= 32 ? 1u << (op - 1) : 0; }

inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float BitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Names for logs and console lines; "?" for a value outside the enumeration.
const char* RenderStateName(RenderState state);
const char* SamplerStateName(SamplerState state);
const char* TextureStageStateName(TextureStageState state);
const char* TransformTypeName(TransformType type);

} // namespace gfx
