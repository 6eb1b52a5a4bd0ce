/*
 * Stands in for a real device by writing each call as a line of text into a log shared with the
 * driver, together with its result when that is not kOk. Requests are still checked and state is
 * still kept, through mState and the base class's binding and checking methods, so a wrong call is
 * refused as well as logged. The only picture is the back buffer in memory, which Clear and
 * CopyTextureToBackBuffer write, Present copies and ReadPicture hands out. The log, the ids, the
 * cooperative level and a planned buffer failure live in the Shared object, which the buffers hold
 * too.
 */
#include "gfx/RecordingDevice.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace gfx {

namespace {

// Fixed at eight digits, so equal values give equal log text; with the prefix and the terminator
// it takes 11 of the 16 bytes.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// %g keeps six significant digits and drops trailing zeros: 1.0f is logged as 1 and 0.5f as 0.5.
std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Depth and index formats are named here; the others go to the image code, but only after it says
// it knows them, so an odd value in a bad request can still be logged.
const char* FormatName(Format format)
{
    switch (format) {
    case Format::kUnknown: return "Unknown";
    case Format::kD24S8: return "D24S8";
    case Format::kD24X8: return "D24X8";
    case Format::kD16: return "D16";
    case Format::kIndex16: return "Index16";
    case Format::kIndex32: return "Index32";
    default: return image::IsKnownFormat(format) ? image::FormatName(format) : "?";
    }
}

const char* PoolName(Pool pool)
{
    switch (pool) {
    case Pool::kDefault: return "default";
    case Pool::kManaged: return "managed";
    case Pool::kSystemMem: return "systemmem";
    case Pool::kScratch: return "scratch";
    }
    return "?";
}

// Names the texture by its id and not its address, so the same sequence of calls gives the same
// text in another run.
std::string TextureName(const Texture* texture)
{
    return texture ? "texture " + std::to_string(texture->GetId()) : std::string("null");
}

// Textures of the recording device: memory only, nothing to send anywhere.
class RecordingTexture : public Texture {
public:
    // The default pool gets no memory, as on hardware, so CopyTextureToBackBuffer refuses such a
    // texture.
    RecordingTexture(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t usage, Format format, Pool pool,
                     uint32_t id)
        : Texture(width, height, levelCount, usage, format, pool, pool != Pool::kDefault, id)
    {
    }
};

std::string BufferName(const Buffer* buffer, const char* kind)
{
    return buffer ? std::string(kind) + " buffer " + std::to_string(buffer->GetId()) : std::string("null");
}

// Takes each named bit out of usage as it is written and prints what is left in hex. 0x20C gives
// "writeonly|dynamic|0x00000004", and 0 gives "0x00000000", so the text is never empty.
std::string UsageText(uint32_t usage)
{
    std::string text;
    const struct {
        uint32_t mBit;
        const char* mpName;
    } names[] = {{Usage::kWriteOnly, "writeonly"}, {Usage::kDynamic, "dynamic"},
                 {Usage::kSoftwareProcessing, "software"}, {Usage::kRenderTarget, "rendertarget"}};
    for (const auto& name : names) {
        if (usage & name.mBit) {
            text += text.empty() ? "" : "|";
            text += name.mpName;
            usage &= ~name.mBit;
        }
    }
    if (usage != 0 || text.empty())
        text += (text.empty() ? "" : "|") + Hex(usage);
    return text;
}

// Buffers of the recording device write their locks and unlocks into the driver's log.
template <class Base>
class RecordingBuffer final : public Base {
public:
    // kind is kept as a pointer and must outlive the buffer; the callers pass string literals.
    template <class... Args>
    RecordingBuffer(std::shared_ptr<RecordingDriver::Shared> shared, const char* kind, Args... args)
        : Base(args...), mShared(std::move(shared)), mpKind(kind)
    {
    }

protected:
    // Logs the range and flags as they arrive here, for instance "Lock(vertex buffer 3, 0, 64,
    // discard)".
    void OnLock(uint32_t offset, uint32_t size, uint32_t flags) override
    {
        std::string call = "Lock(" + BufferName(this, mpKind) + ", " + std::to_string(offset) + ", " +
                           std::to_string(size);
        if (flags & LockFlag::kDiscard)
            call += ", discard";
        if (flags & LockFlag::kReadOnly)
            call += ", readonly";
        mShared->mCalls.push_back(call + ")");
    }
    void OnUnlock(uint32_t, uint32_t, uint32_t) override
    {
        mShared->mCalls.push_back("Unlock(" + BufferName(this, mpKind) + ")");
    }

private:
    // Shared ownership keeps the log alive for a buffer that outlasts its device.
    std::shared_ptr<RecordingDriver::Shared> mShared;
    const char* mpKind;
};

using RecordingVertexBuffer = RecordingBuffer<VertexBuffer>;
using RecordingIndexBuffer = RecordingBuffer<IndexBuffer>;

// Works as UsageText does: named bits are removed as they are written, and a remainder, or no
// flags at all, is shown in hex.
std::string ClearFlagsText(uint32_t flags)
{
    std::string text;
    auto add = [&](uint32_t bit, const char* name) {
        if (flags & bit) {
            text += text.empty() ? "" : "|";
            text += name;
            flags &= ~bit;
        }
    };
    add(ClearFlag::kTarget, "Target");
    add(ClearFlag::kZBuffer, "ZBuffer");
    add(ClearFlag::kStencil, "Stencil");
    if (flags || text.empty()) {
        if (!text.empty())
            text += '|';
        text += Hex(flags);
    }
    return text;
}

} // namespace

// Gives the parameters on one line for the Reset log. The depth format appears only when the
// automatic depth buffer is on, since it has no effect otherwise; an interval outside the three
// named ones shows as "?".
std::string RecordingDevice::Describe(const PresentParameters& p)
{
    const char* interval = p.mPresentationInterval == PresentInterval::kImmediate ? "immediate"
                           : p.mPresentationInterval == PresentInterval::kOne     ? "one"
                           : p.mPresentationInterval == PresentInterval::kDefault ? "default"
                                                                                  : "?";
    return std::to_string(p.mBackBufferWidth) + "x" + std::to_string(p.mBackBufferHeight) +
           (p.mbWindowed ? " windowed " : " fullscreen ") + FormatName(p.mBackBufferFormat) + " ms " +
           std::to_string(p.mMultiSampleType) + "/" + std::to_string(p.mMultiSampleQuality) + " depth " +
           (p.mbEnableAutoDepthStencil ? FormatName(p.mAutoDepthStencilFormat) : "none") + " interval " + interval;
}

RecordingDevice::RecordingDevice(RecordingDriver& driver, uint32_t adapter, DeviceType type,
                                 const PresentParameters& parameters, std::shared_ptr<RecordingDriver::Shared> shared)
    : mDriver(driver), mAdapter(adapter), mType(type), mShared(std::move(shared))
{
    // Takes the parameters as they are: unlike Reset, nothing is resolved or logged here.
    Apply(parameters);
}

// Puts the device in its starting state, for the constructor and for a Reset that succeeded.
// Bindings and state go back to defaults, the back buffer gets the new size with all bytes zero,
// and the presented picture is forgotten.
void RecordingDevice::Apply(const PresentParameters& parameters)
{
    mParameters = parameters;
    ResetSurfaceBindings();
    mState.ResetToDefaults(parameters.mBackBufferWidth, parameters.mBackBufferHeight);
    mBackBuffer.mWidth = parameters.mBackBufferWidth;
    mBackBuffer.mHeight = parameters.mBackBufferHeight;
    // Four bytes a pixel, in the order R, G, B, A; widening to size_t first keeps the product from
    // wrapping at 32 bits.
    mBackBuffer.mPixels.assign(size_t(mBackBuffer.mWidth) * mBackBuffer.mHeight * 4, 0);
    mPresented = Image{};
    mbPresentedOnce = false;
}

// Adds the line and hands the result back, so that a method can end with it. Where a caller passes
// a state call as the argument, that call has already run when the line is written, so the line
// shows the real outcome, with " -> " and the result's name after a failure.
Result RecordingDevice::Log(std::string call, Result result)
{
    if (result != Result::kOk)
        call += std::string(" -> ") + ResultName(result);
    mShared->mCalls.push_back(std::move(call));
    return result;
}

Result RecordingDevice::TestCooperativeLevel()
{
    return Log("TestCooperativeLevel", mShared->mCooperativeLevel);
}

// A lost device is refused before its parameters are even resolved; any other level may be reset.
// On failure the state, the pictures and the cooperative level stay as they were, and only
// mLastError and the log change.
Result RecordingDevice::Reset(const PresentParameters& parameters)
{
    PresentParameters resolved = parameters;
    Result result = mShared->mCooperativeLevel == Result::kDeviceLost ? Result::kDeviceLost : Result::kOk;
    if (result == Result::kOk)
        result = mDriver.ResolveParameters(mAdapter, mType, 800, 600, resolved);
    if (result == Result::kDeviceLost)
        mLastError = "the device is lost";
    else if (result != Result::kOk)
        mLastError = mDriver.GetLastError();
    if (result == Result::kOk) {
        mDriver.ApplyKeptWindow(resolved);
        Apply(resolved);
        // A successful reset ends the lost state, so Present works again.
        mShared->mCooperativeLevel = Result::kOk;
        mLastError.clear();
    }
    // Logs the parameters after resolving, so the line can differ from what the caller passed; for
    // a lost device they are still the caller's.
    return Log("Reset(" + Describe(resolved) + ")", result);
}

Result RecordingDevice::Present()
{
    // Any level but kOk is answered as kDeviceLost, and the picture presented earlier is kept.
    if (mShared->mCooperativeLevel != Result::kOk)
        return Log("Present", Result::kDeviceLost);
    // The back buffer's content after a present is undefined; keeping it is one allowed outcome.
    mPresented = mBackBuffer;
    // Lets ReadPicture tell a presented picture from the empty image that Apply leaves.
    mbPresentedOnce = true;
    return Log("Present", Result::kOk);
}

Result RecordingDevice::BeginScene() { return Log("BeginScene", mState.BeginScene()); }

Result RecordingDevice::EndScene() { return Log("EndScene", mState.EndScene()); }

// Checks the flags against the buffers bound now: no depth format means no depth buffer, and only
// D24S8 counts as having stencil. Depth and stencil values are checked and logged but stored
// nowhere.
Result RecordingDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil)
{
    const Format depthFormat = GetCurrentDepthFormat();
    const bool depth = depthFormat != Format::kUnknown;
    const bool stencilBuffer = depthFormat == Format::kD24S8;
    Result result = DeviceState::CheckClear(flags, depth, stencilBuffer, z);
    // Only the back buffer's picture is kept; a render-target texture's clear is logged only.
    if (result == Result::kOk && (flags & ClearFlag::kTarget) && mRenderTargetHandle == kBackBufferSurface) {
        // A clear is limited to the viewport. The loop does no clipping of its own, so it relies
        // on the viewport lying within the back buffer.
        const Viewport& v = mState.GetViewport();
        // The colour comes as ARGB and is stored as RGBA: 0x80FF4020 becomes the bytes FF, 40, 20,
        // 80.
        const uint8_t rgba[4] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 24)};
        for (uint32_t y = v.mY; y < v.mY + v.mHeight; ++y)
            for (uint32_t x = v.mX; x < v.mX + v.mWidth; ++x)
                std::copy(rgba, rgba + 4, &mBackBuffer.mPixels[(size_t(y) * mBackBuffer.mWidth + x) * 4]);
    }
    return Log("Clear(" + ClearFlagsText(flags) + ", " + Hex(colour) + ", " + Number(z) + ", " +
                   std::to_string(stencil) + ")",
               result);
}

Result RecordingDevice::SetViewport(const Viewport& v)
{
    return Log("SetViewport(" + std::to_string(v.mX) + ", " + std::to_string(v.mY) + ", " + std::to_string(v.mWidth) +
                   ", " + std::to_string(v.mHeight) + ", " + Number(v.mMinZ) + ", " + Number(v.mMaxZ) + ")",
               mState.SetViewport(v));
}

// The value is logged as a plain integer even for states that carry a float's bits, since nothing
// here knows a state's type.
Result RecordingDevice::SetRenderState(RenderState state, uint32_t value)
{
    return Log(std::string("SetRenderState(") + RenderStateName(state) + ", " + std::to_string(value) + ")",
               mState.SetRenderState(state, value));
}

Result RecordingDevice::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value)
{
    return Log("SetSamplerState(" + std::to_string(sampler) + ", " + SamplerStateName(state) + ", " +
                   std::to_string(value) + ")",
               mState.SetSamplerState(sampler, state, value));
}

Result RecordingDevice::SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value)
{
    return Log("SetTextureStageState(" + std::to_string(stage) + ", " + TextureStageStateName(state) + ", " +
                   std::to_string(value) + ")",
               mState.SetTextureStageState(stage, state, value));
}

// Only the transform's name is logged; the matrix goes to mState and does not show in the text.
Result RecordingDevice::SetTransform(TransformType type, const Matrix& matrix)
{
    return Log(std::string("SetTransform(") + TransformTypeName(type) + ")", mState.SetTransform(type, matrix));
}

Result RecordingDevice::SetSoftwareVertexProcessing(bool software)
{
    mbSoftwareVertexProcessing = software;
    return Log(std::string("SetSoftwareVertexProcessing(") + (software ? "true" : "false") + ")", Result::kOk);
}

Result RecordingDevice::EvictManagedResources() { return Log("EvictManagedResources", Result::kOk); }

// Copies the picture asked for into image, which is left untouched on failure. The presented
// picture exists only after a Present since the last Apply.
Result RecordingDevice::ReadPicture(Picture which, Image& image)
{
    Result result = Result::kOk;
    if (which == Picture::kBackBuffer)
        image = mBackBuffer;
    else if (which == Picture::kPresented && mbPresentedOnce)
        image = mPresented;
    else
        result = Result::kInvalidCall;
    // Gives the failure a reason for GetLastError, besides the result in the log.
    if (result != Result::kOk)
        mLastError = which == Picture::kPresented ? "nothing has been presented" : "no such picture";
    // A back buffer without alpha reads as opaque.
    if (result == Result::kOk && mParameters.mBackBufferFormat == Format::kX8R8G8B8)
        for (size_t i = 3; i < image.mPixels.size(); i += 4)
            image.mPixels[i] = 0xFF;
    return Log(std::string("ReadPicture(") + (which == Picture::kBackBuffer ? "BackBuffer" : "Presented") + ")", result);
}

// The request is checked by the base class first, which also works out levelCount, and then by the
// driver for the format. kNotAvailable is passed on, so a caller can try another format; other
// failures become kInvalidCall. An id is used up only by a texture that is really made.
Result RecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                                      Pool pool, Texture** texture)
{
    // Built before any check, so that a refused request is logged with its arguments as well.
    const std::string call = "CreateTexture(" + std::to_string(width) + "x" + std::to_string(height) + ", levels " +
                             std::to_string(levels) + ", " + FormatName(format) + ", " + PoolName(pool) +
                             ((usage & Usage::kRenderTarget) ? ", rendertarget)" : ")");
    if (texture == nullptr)
        return Log(call, Result::kInvalidCall);
    *texture = nullptr;
    uint32_t levelCount = 0;
    Result result = CheckTextureRequest(width, height, levels, usage, format, pool, levelCount);
    if (result == Result::kOk)
        result = mDriver.CheckDeviceFormat(mAdapter, mType, Format::kX8R8G8B8, format);
    if (result != Result::kOk)
        return Log(call, result == Result::kNotAvailable ? result : Result::kInvalidCall);
    *texture = new RecordingTexture(width, height, levelCount, usage, format, pool, mShared->mNextTextureId++);
    return Log(call + " = " + TextureName(*texture), Result::kOk);
}

Result RecordingDevice::SetTexture(uint32_t stage, Texture* texture)
{
    Result result = Result::kOk;
    // A texture of another kind, such as a LooseTexture, is refused here and the stage keeps what
    // it had. Null passes on to BindTexture.
    if (texture != nullptr && dynamic_cast<RecordingTexture*>(texture) == nullptr)
        result = Result::kInvalidCall;
    else
        result = BindTexture(stage, texture);
    return Log("SetTexture(" + std::to_string(stage) + ", " + TextureName(texture) + ")", result);
}

// Replaces the whole back buffer with one level of a texture, unscaled, from the top left corner.
// A level of 256x64 on a 128x128 back buffer fills 128 columns of the first 64 rows, and the rest
// is zero.
Result RecordingDevice::CopyTextureToBackBuffer(const Texture& texture, uint32_t level)
{
    const std::string call = "CopyTextureToBackBuffer(" + TextureName(&texture) + ", " + std::to_string(level) + ")";
    LevelDesc desc;
    if (texture.GetLevelDesc(level, desc) != Result::kOk || !texture.HasMemory())
        return Log(call, Result::kInvalidCall);
    // Going through floats, four a texel, lets any format the image code can decode end up in the
    // back buffer's one layout.
    std::vector<float> texels(size_t(desc.mWidth) * desc.mHeight * 4);
    image::DecodeTexels(desc.mFormat, texture.GetLevelData(level), image::RowPitch(desc.mFormat, desc.mWidth),
                        desc.mWidth, desc.mHeight, texels.data());
    std::vector<uint8_t> rgba(texels.size());
    // A8B8G8R8 lies in memory as R, G, B, A, which is the back buffer's byte order.
    image::EncodeTexels(Format::kA8B8G8R8, texels.data(), desc.mWidth, desc.mHeight, rgba.data(), desc.mWidth * 4);
    std::fill(mBackBuffer.mPixels.begin(), mBackBuffer.mPixels.end(), uint8_t(0));
    const uint32_t width = std::min(desc.mWidth, mBackBuffer.mWidth);
    const uint32_t height = std::min(desc.mHeight, mBackBuffer.mHeight);
    // Source rows step by the level's width and target rows by the back buffer's, so each row is
    // copied on its own.
    for (uint32_t y = 0; y < height; ++y)
        std::copy_n(&rgba[size_t(y) * desc.mWidth * 4], size_t(width) * 4,
                    &mBackBuffer.mPixels[size_t(y) * mBackBuffer.mWidth * 4]);
    return Log(call, Result::kOk);
}

// ---- Buffers ----

Result RecordingDevice::AllocateRecordedBuffer(uint32_t length, uint32_t usage, Pool pool, bool index, Format format,
                                               uint8_t*& bytes)
{
    // Null until the allocation succeeds, so a caller never sees a stale pointer after a failure.
    bytes = nullptr;
    Result result = CheckBufferRequest(length, usage, pool, index, format);
    // A planned failure hits one request only and is cleared as it is used. An invalid request
    // fails by its own result first and leaves the plan in place for the next valid one.
    if (result == Result::kOk && mShared->mNextBufferFailure != Result::kOk) {
        result = mShared->mNextBufferFailure;
        mShared->mNextBufferFailure = Result::kOk;
    }
    return result == Result::kOk ? AllocateBuffer(length, usage, pool, index, format, bytes) : result;
}

// The memory is allocated first and then handed to the new buffer object; on failure *buffer stays
// null and no id is used.
Result RecordingDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, Pool pool, VertexBuffer** buffer)
{
    const std::string call =
        "CreateVertexBuffer(" + std::to_string(length) + ", " + UsageText(usage) + ", " + PoolName(pool) + ")";
    if (buffer == nullptr)
        return Log(call, Result::kInvalidCall);
    *buffer = nullptr;
    uint8_t* bytes = nullptr;
    const Result result = AllocateRecordedBuffer(length, usage, pool, false, Format::kUnknown, bytes);
    if (result != Result::kOk)
        return Log(call, result);
    *buffer = new RecordingVertexBuffer(mShared, "vertex", length, usage, pool, mShared->mNextBufferId++, bytes);
    return Log(call + " = " + BufferName(*buffer, "vertex"), Result::kOk);
}

// As CreateVertexBuffer, with the index format checked too; both kinds take their ids from one
// counter, so an id names one buffer among them all.
Result RecordingDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                          IndexBuffer** buffer)
{
    const std::string call = "CreateIndexBuffer(" + std::to_string(length) + ", " + UsageText(usage) + ", " +
                             FormatName(format) + ", " + PoolName(pool) + ")";
    if (buffer == nullptr)
        return Log(call, Result::kInvalidCall);
    *buffer = nullptr;
    uint8_t* bytes = nullptr;
    const Result result = AllocateRecordedBuffer(length, usage, pool, true, format, bytes);
    if (result != Result::kOk)
        return Log(call, result);
    *buffer =
        new RecordingIndexBuffer(mShared, "index", length, usage, format, pool, mShared->mNextBufferId++, bytes);
    return Log(call + " = " + BufferName(*buffer, "index"), Result::kOk);
}

Result RecordingDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride)
{
    Result result = Result::kOk;
    // Only a buffer of this recording kind may be bound; another leaves the stream as it was. Null
    // goes on to BindStream.
    if (buffer != nullptr && dynamic_cast<RecordingVertexBuffer*>(buffer) == nullptr)
        result = Result::kInvalidCall;
    else
        result = BindStream(stream, buffer, offset, stride);
    return Log("SetStreamSource(" + std::to_string(stream) + ", " + BufferName(buffer, "vertex") + ", " +
                   std::to_string(offset) + ", " + std::to_string(stride) + ")",
               result);
}

// BindIndices returns nothing, so a buffer of another kind is the only failure; the earlier
// binding then stays.
Result RecordingDevice::SetIndices(IndexBuffer* buffer)
{
    Result result = Result::kOk;
    if (buffer != nullptr && dynamic_cast<RecordingIndexBuffer*>(buffer) == nullptr)
        result = Result::kInvalidCall;
    else
        BindIndices(buffer);
    return Log("SetIndices(" + BufferName(buffer, "index") + ")", result);
}

} // namespace gfx
