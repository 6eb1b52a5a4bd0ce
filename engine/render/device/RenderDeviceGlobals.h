#pragma once
// The device's globals, shared by the files of the device code only.

#include "foundation/Color.h"
#include "foundation/Matrix4.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleBase.h"

#include "gfx/Device.h"
#include "gfx/Driver.h"

#include <memory>
#include <string>

struct SDL_Window;
namespace platform {
class Window;
}

namespace RenderDevice::Detail {

struct Globals {
    std::unique_ptr<gfx::Driver> mpDriver;
    std::string mDriverError;
    std::unique_ptr<gfx::Device> mpDevice;
    SDL_Window* mpWindow = nullptr;
    // The game window, reached only while the window registry still holds it under its id, so a
    // window gone is never touched.
    platform::Window* mpSystemWindow = nullptr;
    uint32_t mSystemWindowId = 0;
    // Tests and benchmarks without a game window: the client size measured in its place
    // (negative: none).
    int32_t mClientWidthWithoutWindow = -1;
    int32_t mClientHeightWithoutWindow = -1;
    uint32_t mAdapter = 0;
    gfx::DeviceType mDeviceType = gfx::DeviceType::kHal;

    // State layer.
    int32_t mBackBufferWidth = 800;
    int32_t mBackBufferHeight = 450;
    bool mbInScene = false;
    bool mbForce16by9 = false;
    bool mbMirrored = false;
    uint32_t mSavedCullMode = gfx::Cull::kCCW;
    Color mBackgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool mbLightmapsOnly = false;
    bool mbBaseTextureOnly = false;
    bool mbLowQualityRender = false;
    // What this layer last bound at each sampler stage; compared, never used to reach the texture.
    gfx::Texture* mBoundTextures[16] = {};
    ZarnTexture* mpDefaultTexture = nullptr;
    // The vertex program pair last bound through SetVertexShaderVariant (or SetVertexShader).
    D3DShader* mpCurrentVertexShader = nullptr;
    unsigned mCurrentVertexShaderVariant = 0;

    // Creation.
    bool mbWindowedPreference = false;
    Vector2 mWindowSize{800.0f, 450.0f};
    // The next windowed creation places the window and gives it mWindowSize: the game asked for
    // that size (or for the window), not the window system, whose sizes the window already has.
    bool mbSizeWindow = true;
    Vector2 mFullscreenSize{1024.0f, 768.0f};
    bool mbUseNewRenderingSystem = true;
    bool mbNewRenderingSystemUsable = false;
    uint32_t mVertexShaderModel = 0;
    uint32_t mPixelShaderModel = 0;
    bool mbVertexShadersEmulated = false;
    bool mbSoftwareRasterizer = false;
    bool mbEffectQualityChosen = false;
    // Tests only: the processor count the effect quality is chosen by (0: the machine's), and
    // the splash screens' pause in place of waiting.
    int mProcessorCountForTest = 0;
    void (*mpSleepForTest)(uint32_t milliseconds) = nullptr;
    bool mbSoftwareVertexProcessing = false;
    bool mbPixelShadersUsable = false;
    bool mbLowQualityForced = false;
    int32_t mAntialiasLevel = 0;
    uint32_t mBumpOperation = gfx::TextureOp::kDisable;
    gfx::Format mBumpFormat = gfx::Format::kX8R8G8B8;
    uint32_t mBestMinFilter = gfx::Filter::kLinear;
    uint32_t mBestMagFilter = gfx::Filter::kLinear;
    bool mbDeviceReady = false;
    // The last line that said full screen was not given, so that re-creations in the same state
    // do not repeat it.
    std::string mFullscreenRefusal;
    // A refused full screen whose window gets its windowed styles back with its next device.
    bool mbLeavingRefusedFullScreen = false;
    bool mbSettingsChanged = false;
    bool mbDeviceUsable = true;
    gfx::Result mLastPresent = gfx::Result::kOk;
    std::string mPendingScreenShot;

    // Transforms as last set through this layer, kept across device resets.
    Matrix4 mWorld;
    Matrix4 mView;
    Matrix4 mProjection;
    Vector3 mCameraPosition;

    // Cursor settings; the cursor texture's cache entry stays locked while it is set here.
    Vector2 mCursorOffset{1.0f, 1.0f};
    float mCursorSize = 24.0f;
    Color mCursorColor{1.0f, 1.0f, 1.0f, 1.0f};
    Handle<ZarnTexture> mhCursorTexture;
};

extern Globals gGlobals;
inline Globals& G() { return gGlobals; }
// After every change of the owned device.
inline void SyncDevicePointer() { gpDevice = gGlobals.mpDevice.get(); }

} // namespace RenderDevice::Detail
