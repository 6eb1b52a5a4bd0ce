#pragma once
// The plain records that pass between the engine and the device: formats, display modes,
// capabilities, presentation parameters, viewports, matrices and read-back pictures.

#include "gfx/Format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

enum class DeviceType : uint32_t { kHal = 1, kReference = 2 };

// 0 none; 1 non-maskable (its quality picks among the sample counts the device offers);
// 2 to 16 that many samples.
constexpr uint32_t kMultiSampleNone = 0;
constexpr uint32_t kMultiSampleNonMaskable = 1;
constexpr uint32_t kMultiSampleMax = 16;

enum class PresentInterval : uint32_t {
    kDefault = 0,   // wait for the vertical blank, as kOne
    kOne = 1,       // wait for the vertical blank (vsync)
    kImmediate = 2, // present at once
};

namespace ClearFlag {
enum : uint32_t { kTarget = 1, kZBuffer = 2, kStencil = 4 };
}

struct DisplayMode {
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mRefreshRate = 0; // Hz, 0 when unknown
    Format mFormat = Format::kX8R8G8B8;
};

struct AdapterIdentifier {
    std::string mDescription; // what the driver calls the adapter, for logs and adapter choice
    std::string mDriver;
    uint32_t mVendorId = 0;
    uint32_t mDeviceId = 0;
    bool mbSoftwareRasterizer = false; // the pixels are drawn by the CPU (Mesa's llvmpipe, softpipe, swrast)
};

// Shader versions are (major << 8) | minor; see ShaderVersion.
constexpr uint32_t ShaderVersion(uint32_t major, uint32_t minor) { return (major << 8) | minor; }

namespace FilterCap {
enum : uint32_t {
    kMinPoint = 0x100, kMinLinear = 0x200, kMinAnisotropic = 0x400,
    kMipPoint = 0x10000, kMipLinear = 0x20000,
    kMagPoint = 0x1000000, kMagLinear = 0x2000000, kMagAnisotropic = 0x4000000
};
}

struct Caps {
    uint32_t mAdapterOrdinal = 0;
    DeviceType mDeviceType = DeviceType::kHal;
    uint32_t mVertexShaderVersion = 0;
    uint32_t mPixelShaderVersion = 0;
    uint32_t mMaxSimultaneousTextures = 0;
    uint32_t mMaxTextureBlendStages = 0;
    uint32_t mTextureOpCaps = 0;     // TextureOpCap bits
    uint32_t mTextureFilterCaps = 0; // FilterCap bits
    uint32_t mMaxAnisotropy = 1;
    uint32_t mMaxTextureWidth = 0;
    uint32_t mMaxTextureHeight = 0;
};

struct PresentParameters {
    uint32_t mBackBufferWidth = 0;  // 0 in windowed mode: the window's drawable size
    uint32_t mBackBufferHeight = 0;
    Format mBackBufferFormat = Format::kUnknown; // kUnknown: the display's format
    uint32_t mMultiSampleType = kMultiSampleNone;
    uint32_t mMultiSampleQuality = 0;
    bool mbWindowed = true;
    bool mbEnableAutoDepthStencil = true;
    Format mAutoDepthStencilFormat = Format::kD24S8;
    PresentInterval mPresentationInterval = PresentInterval::kDefault;
};

struct Viewport {
    uint32_t mX = 0; // top-left corner, in pixels from the back buffer's top-left
    uint32_t mY = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    float mMinZ = 0.0f;
    float mMaxZ = 1.0f;
};

// Row-major, row vectors (v' = v * M), translation in the fourth row.
struct Matrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// a then b: a * b.
inline Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix c;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            c.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return c;
}

enum class Picture : uint32_t {
    kBackBuffer, // what has been drawn since the last present
    kPresented,  // what the last present showed
};

// RGBA8, top row first, rows packed (mWidth * 4 bytes each).
struct Image {
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    std::vector<uint8_t> mPixels;
};

} // namespace gfx
