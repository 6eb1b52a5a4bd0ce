#pragma once
// A driver that draws nothing and writes down every call its devices receive, for tests of the
// code above the device. Its adapters are described by the test, and it can be told to lose the
// device and later to allow the reset, which a real OpenGL device never does.

#include "gfx/DeviceState.h"
#include "gfx/Draw.h"
#include "gfx/Driver.h"

#include <memory>
#include <string>
#include <vector>

namespace gfx {

struct RecordingAdapter {
    AdapterIdentifier mIdentifier;
    Caps mCaps;
    bool mbHasHal = true;       // when false only the reference device type exists
    DisplayMode mDesktop;
    std::vector<DisplayMode> mModes;
    // Quality levels per sample type 0..16; 0 means the type is not offered.
    uint32_t mMultiSampleLevels[kMultiSampleMax + 1] = {1};
    std::vector<Format> mTextureFormats;

    // A capable adapter: shader version 3.0, 16 textures, 8 blend stages, every texture
    // operation, anisotropic filtering, a 1024x768 desktop and five common modes.
    static RecordingAdapter Typical();
};

// One draw as the recording device saw it.
struct DrawRecord {
    std::string mCall;             // as in the call log
    PrimitiveType mType = PrimitiveType::kTriangleList;
    uint32_t mPrimitiveCount = 0;
    uint32_t mVertexCount = 0;     // vertices (indices for an indexed draw) read
    uint32_t mFvf = 0;
    DeviceState mState;            // states and transforms at the draw
    uint32_t mTextures[kMaxSamplers] = {}; // texture ids per stage, 0 for none
    uint32_t mStreams[kMaxStreams] = {};   // vertex buffer ids per stream, 0 for none
    uint32_t mPixelShader = 0;     // pixel program id, 0 for the stages
    uint32_t mVertexShader = 0;    // vertex program id, 0 for the vertex format's
    uint32_t mVertexDeclaration = 0;
    uint32_t mStride = 0;          // memory draws: the stride, and the vertices as given
    std::vector<uint8_t> mVertices;
};

class RecordingDriver : public Driver {
public:
    // Shared with the devices the driver makes, so a test can watch and steer them through it.
    struct Shared {
        std::vector<std::string> mCalls;
        Result mCooperativeLevel = Result::kOk; // kOk, kDeviceLost or kDeviceNotReset
        Result mNextCreateFailure = Result::kOk;
        Result mNextBufferFailure = Result::kOk;
        uint32_t mNextTextureId = 1;
        uint32_t mNextBufferId = 1;
        std::vector<DrawRecord> mDraws;
        uint32_t mKeptWindowWidth = 0; // 0: full screen gets the mode's size
        uint32_t mKeptWindowHeight = 0;
    };

    explicit RecordingDriver(std::vector<RecordingAdapter> adapters = {RecordingAdapter::Typical()});

    // Every device call so far, one line each ("SetRenderState(ZFunc, 4)"); a refused call ends
    // with " -> " and the result's name.
    const std::vector<std::string>& GetCalls() const { return mShared->mCalls; }
    void ClearCalls() { mShared->mCalls.clear(); }
    // Every draw so far that the device accepted; ClearDraws forgets them.
    const std::vector<DrawRecord>& GetDraws() const { return mShared->mDraws; }
    void ClearDraws() { mShared->mDraws.clear(); }

    // The device is lost: Present and TestCooperativeLevel report kDeviceLost, Reset is refused.
    void LoseDevice() { mShared->mCooperativeLevel = Result::kDeviceLost; }
    // The lost device may now be reset: TestCooperativeLevel reports kDeviceNotReset.
    void AllowReset();
    // The next CreateDevice fails with this result.
    void FailNextCreate(Result result) { mShared->mNextCreateFailure = result; }
    // The next vertex or index buffer creation of its devices fails with this result.
    void FailNextBufferCreate(Result result = Result::kOutOfVideoMemory) { mShared->mNextBufferFailure = result; }
    // The window system keeps a full-screen window at this size (an X server without a window
    // manager): a full-screen back buffer takes it, as the OpenGL device's takes the drawable's.
    void KeepFullScreenWindowAt(uint32_t width, uint32_t height)
    {
        mShared->mKeptWindowWidth = width;
        mShared->mKeptWindowHeight = height;
    }
    // The size a full-screen back buffer of these parameters gets.
    void ApplyKeptWindow(PresentParameters& parameters) const;

    uint32_t GetAdapterCount() const override { return uint32_t(mAdapters.size()); }
    Result GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& identifier) const override;
    Result GetDeviceCaps(uint32_t adapter, DeviceType type, Caps& caps) const override;
    Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode) const override;
    Result GetAdapterModes(uint32_t adapter, Format format, std::vector<DisplayMode>& modes) const override;
    Result CheckDeviceMultiSampleType(uint32_t adapter, DeviceType type, Format backBufferFormat, bool windowed,
                                      uint32_t multiSampleType, uint32_t* qualityLevels) const override;
    Result CheckDeviceFormat(uint32_t adapter, DeviceType type, Format displayFormat,
                             Format textureFormat) const override;
    Result CreateDevice(uint32_t adapter, DeviceType type, SDL_Window* window, const PresentParameters& parameters,
                        std::unique_ptr<Device>& device) override;

private:
    bool HasType(uint32_t adapter, DeviceType type) const;

    std::vector<RecordingAdapter> mAdapters;
    std::shared_ptr<Shared> mShared;
};

} // namespace gfx
