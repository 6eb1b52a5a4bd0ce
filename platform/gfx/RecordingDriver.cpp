/*
 * Plays the part of a graphics driver using adapter descriptions held in memory, so capability,
 * mode and format queries are answered from tables a test can fill in. Device creation resolves
 * the requested parameters, logs the attempt whether or not it succeeds, and hands the new device
 * the same shared state the driver holds. Through that state the two sides exchange the call log,
 * the cooperative level and the failures a test has ordered.
 */
#include "gfx/RecordingDriver.h"

#include "gfx/RecordingDevice.h"

namespace gfx {

RecordingAdapter RecordingAdapter::Typical()
{
    RecordingAdapter adapter;
    adapter.mIdentifier.mDescription = "Recording adapter";
    adapter.mIdentifier.mDriver = "recording";
    Caps& caps = adapter.mCaps;
    caps.mVertexShaderVersion = ShaderVersion(3, 0);
    caps.mPixelShaderVersion = ShaderVersion(3, 0);
    caps.mMaxSimultaneousTextures = 16;
    caps.mMaxTextureBlendStages = kMaxTextureStages;
    // The range includes both ends, and each operation adds its own flag to the mask.
    for (uint32_t op = TextureOp::kDisable; op <= TextureOp::kLerp; ++op)
        caps.mTextureOpCaps |= TextureOpCap(op);
    caps.mTextureFilterCaps = FilterCap::kMinPoint | FilterCap::kMinLinear | FilterCap::kMinAnisotropic |
                              FilterCap::kMipPoint | FilterCap::kMipLinear | FilterCap::kMagPoint |
                              FilterCap::kMagLinear | FilterCap::kMagAnisotropic;
    caps.mMaxAnisotropy = 16;
    caps.mMaxTextureWidth = caps.mMaxTextureHeight = 8192;
    adapter.mDesktop = {1024, 768, 60, Format::kX8R8G8B8};
    adapter.mModes = {{640, 480, 60, Format::kX8R8G8B8},
                      {800, 600, 60, Format::kX8R8G8B8},
                      {1024, 768, 60, Format::kX8R8G8B8},
                      {1280, 720, 60, Format::kX8R8G8B8},
                      {1920, 1080, 60, Format::kX8R8G8B8}};
    // The index is the multisample type and the value its number of quality levels; an entry of 0
    // makes CheckDeviceMultiSampleType answer kNotAvailable.
    adapter.mMultiSampleLevels[kMultiSampleNonMaskable] = 2;
    adapter.mMultiSampleLevels[2] = 1;
    adapter.mMultiSampleLevels[4] = 1;
    // Every texture format of the layer but L6V5U5, which a test can add to see it chosen.
    adapter.mTextureFormats = {Format::kA8R8G8B8, Format::kX8R8G8B8, Format::kV8U8, Format::kX8L8V8U8,
                               Format::kR8G8B8,   Format::kA8B8G8R8, Format::kX8B8G8R8, Format::kA8,
                               Format::kL8,       Format::kA8L8,     Format::kDXT1,     Format::kDXT2,
                               Format::kDXT3,     Format::kDXT4,     Format::kDXT5};
    return adapter;
}

RecordingDriver::RecordingDriver(std::vector<RecordingAdapter> adapters)
    : mAdapters(std::move(adapters)), mShared(std::make_shared<Shared>())
{
    // The ordinal is overwritten with the position in the list, the number that queries use. Two
    // copies of Typical() thus become adapters 0 and 1.
    for (uint32_t i = 0; i < mAdapters.size(); ++i)
        mAdapters[i].mCaps.mAdapterOrdinal = i;
}

// Moves a lost device on to the state in which it can be reset. At any other level this does
// nothing, so a working device is not disturbed.
void RecordingDriver::AllowReset()
{
    if (mShared->mCooperativeLevel == Result::kDeviceLost)
        mShared->mCooperativeLevel = Result::kDeviceNotReset;
}

bool RecordingDriver::HasType(uint32_t adapter, DeviceType type) const
{
    if (adapter >= mAdapters.size())
        return false;
    // The reference type exists on every adapter, hardware only where mbHasHal is set, and other
    // types nowhere. Since a bad adapter index has already given false, callers may index
    // mAdapters once this returns true.
    return type == DeviceType::kReference || (type == DeviceType::kHal && mAdapters[adapter].mbHasHal);
}

Result RecordingDriver::GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& identifier) const
{
    if (adapter >= mAdapters.size())
        return Result::kInvalidCall;
    identifier = mAdapters[adapter].mIdentifier;
    return Result::kOk;
}

Result RecordingDriver::GetDeviceCaps(uint32_t adapter, DeviceType type, Caps& caps) const
{
    if (adapter >= mAdapters.size())
        return Result::kInvalidCall;
    // A bad index is kInvalidCall, while a valid adapter lacking the type is kNotAvailable. In
    // both cases caps is left as it was.
    if (!HasType(adapter, type))
        return Result::kNotAvailable;
    caps = mAdapters[adapter].mCaps;
    // One set of caps serves both device types, so the type asked for is filled in on the copy.
    caps.mDeviceType = type;
    return Result::kOk;
}

Result RecordingDriver::GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode) const
{
    if (adapter >= mAdapters.size())
        return Result::kInvalidCall;
    mode = mAdapters[adapter].mDesktop;
    return Result::kOk;
}

Result RecordingDriver::GetAdapterModes(uint32_t adapter, Format format, std::vector<DisplayMode>& modes) const
{
    if (adapter >= mAdapters.size())
        return Result::kInvalidCall;
    // The list is replaced, not extended. A format without modes still returns kOk with an empty
    // list, as kA8R8G8B8 does on a Typical() adapter.
    modes.clear();
    for (const DisplayMode& mode : mAdapters[adapter].mModes)
        if (mode.mFormat == format)
            modes.push_back(mode);
    return Result::kOk;
}

Result RecordingDriver::CheckDeviceMultiSampleType(uint32_t adapter, DeviceType type, Format backBufferFormat,
                                                   bool /*windowed*/, uint32_t multiSampleType,
                                                   uint32_t* qualityLevels) const
{
    // Zeroed before any check, so a failed query never leaves an old level count behind.
    if (qualityLevels)
        *qualityLevels = 0;
    // This must come before the table lookup below, because it bounds both the adapter and the
    // multisample type used as indices.
    if (!HasType(adapter, type) || multiSampleType > kMultiSampleMax ||
        (backBufferFormat != Format::kA8R8G8B8 && backBufferFormat != Format::kX8R8G8B8))
        return Result::kInvalidCall;
    uint32_t levels = mAdapters[adapter].mMultiSampleLevels[multiSampleType];
    if (levels == 0)
        return Result::kNotAvailable;
    if (qualityLevels)
        *qualityLevels = levels;
    return Result::kOk;
}

Result RecordingDriver::CheckDeviceFormat(uint32_t adapter, DeviceType type, Format /*displayFormat*/,
                                          Format textureFormat) const
{
    // Unlike GetDeviceCaps, a missing device type is kInvalidCall here; kNotAvailable means only
    // that the format is not in the adapter's list.
    if (!HasType(adapter, type))
        return Result::kInvalidCall;
    for (Format format : mAdapters[adapter].mTextureFormats)
        if (format == textureFormat)
            return Result::kOk;
    return Result::kNotAvailable;
}

void RecordingDriver::ApplyKeptWindow(PresentParameters& parameters) const
{
    // A kept size applies to full-screen devices only, and a zero in either dimension means there
    // is none.
    if (parameters.mbWindowed || mShared->mKeptWindowWidth == 0 || mShared->mKeptWindowHeight == 0)
        return;
    parameters.mBackBufferWidth = mShared->mKeptWindowWidth;
    parameters.mBackBufferHeight = mShared->mKeptWindowHeight;
}

Result RecordingDriver::CreateDevice(uint32_t adapter, DeviceType type, SDL_Window* /*window*/,
                                     const PresentParameters& parameters, std::unique_ptr<Device>& device)
{
    device.reset();
    PresentParameters resolved = parameters;
    Result result = mShared->mNextCreateFailure;
    // An ordered failure is used up by this attempt, so the next one proceeds normally.
    mShared->mNextCreateFailure = Result::kOk;
    if (result != Result::kOk)
        mLastError = "told to fail";
    else
        result = ResolveParameters(adapter, type, 800, 600, resolved);
    // This runs after the parameters are resolved so that the kept size has the last word. A
    // full-screen request for 800x600 with a kept window of 1024x768 is logged and created as
    // 1024x768.
    if (result == Result::kOk)
        ApplyKeptWindow(resolved);
    std::string line = "CreateDevice(" + std::to_string(adapter) + ", " + RecordingDevice::Describe(resolved) + ")";
    if (result != Result::kOk) {
        mShared->mCalls.push_back(line + " -> " + ResultName(result));
        return result;
    }
    mShared->mCalls.push_back(line);
    // The level lives in the shared state and may still say lost from an earlier device, so a new
    // device starts from kOk.
    mShared->mCooperativeLevel = Result::kOk;
    device.reset(new RecordingDevice(*this, adapter, type, resolved, mShared));
    return Result::kOk;
}

} // namespace gfx
