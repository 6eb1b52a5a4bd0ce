/*
 * Carries the renderer's device calls out on an OpenGL context. State setters record a value in
 * mState first and send it to OpenGL once it is accepted. Reset settles the parameters and window
 * mode, builds the framebuffers and sends all states again, so it has to succeed before a frame
 * can be drawn or shown. Frames alternate between two off-screen pictures: Present shows the one
 * at mBack and moves on to the other, while ReadPicture can read either. When the framebuffers
 * cannot be rebuilt, mbNeedsReset makes Present and ReadPicture refuse until a later Reset
 * succeeds.
 */
#include "gfx/GlDevice.h"

#include "gfx/GlDriver.h"
#include "gfx/PresentProgram.h"
#include "os/EndingDeadline.h"
#include "window/DrawableSize.h"
#include "window/VideoSystem.h"
#include "window/X11ErrorWatch.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace gfx {

namespace {

// Indexed directly by the state's value. The values start at 1, so entry 0 repeats the first one
// as a filler; value 4, for instance, gives GL_LEQUAL. The lookups do not check the range, so a
// value above 8 must be refused before it gets here.
const GLenum kCompare[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL,
                           GL_ALWAYS};
// Laid out like kCompare, with 11 as the highest index.
const GLenum kBlend[] = {GL_ZERO, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                         GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                         GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
// Also shifted by one, with 5 as the highest index.
const GLenum kBlendOp[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
// Also shifted by one, with 4 as the highest index.
const GLenum kAddress[] = {GL_REPEAT, GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER};

void Enable(GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); }

void ColorMask(uint32_t mask)
{
    glColorMask(GLboolean((mask & ColorWrite::kRed) != 0), GLboolean((mask & ColorWrite::kGreen) != 0),
                GLboolean((mask & ColorWrite::kBlue) != 0), GLboolean((mask & ColorWrite::kAlpha) != 0));
}

} // namespace

// The context must already be current, since OpenGL calls start at once. No framebuffers are made
// here; they come with Reset.
GlDevice::GlDevice(GlDriver& driver, SDL_Window* window, SDL_GLContext context)
    : mDriver(driver), mpWindow(window), mContext(context)
{
    // One sampler object stays bound to each unit. Its settings override those of the texture, so
    // filtering and addressing belong to the unit and survive a change of texture.
    glGenSamplers(kMaxSamplers, mSamplers);
    for (uint32_t i = 0; i < kMaxSamplers; ++i)
        glBindSampler(i, mSamplers[i]);
    // The renderer's projections put depth in 0..1 of clip space; where the driver can take that
    // as it is, precision near the far plane is kept and the programs need no correction.
    if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control")) {
        // The origin stays at the lower left, so the row flips in ApplyViewport and Clear are
        // needed with or without this call.
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        mbZeroToOneDepth = true;
    }
    // An offscreen surface takes the picture as a plain copy; a window gets it drawn (PresentProgram.h).
    if (!platform::VideoSystem::IsHeadless())
        mpPresentProgram = std::make_unique<PresentProgram>();
    if (driver.HasTextureStorage())
        mpStorageThread = std::make_unique<GlStorageThread>(window, context);
}

GlDevice::~GlDevice()
{
    // The deletions below act on whichever context is current, so this one is made current first.
    SDL_GL_MakeCurrent(mpWindow, mContext);
    // Before the context goes: the thread's context shares its objects.
    mpStorageThread.reset();
    if (mFrameFence != nullptr)
        glDeleteSync(mFrameFence);
    // Released by hand because members are destroyed after this body has run, when the context is
    // already gone.
    mpPresentProgram.reset();
    DestroyPrograms();
    DestroyFramebuffers();
    // OpenGL ignores the name 0 in these calls, so framebuffers that were not made need no test.
    glDeleteFramebuffers(1, &mTargetFramebuffer);
    glDeleteFramebuffers(1, &mCopyFramebuffer);
    for (auto& entry : mDepthSurfaces)
        glDeleteRenderbuffers(1, &entry.second);
    glDeleteSamplers(kMaxSamplers, mSamplers);
    // A full-screen device gives the desktop its mode back when it goes.
    if (SDL_GetWindowFlags(mpWindow) & SDL_WINDOW_FULLSCREEN)
        SDL_SetWindowFullscreen(mpWindow, 0);
    SDL_GL_MakeCurrent(mpWindow, nullptr);
    SDL_GL_DeleteContext(mContext);
}

// Failures up to the window mode leave the framebuffers alone. Once DestroyFramebuffers has run
// there is no way back, and a failure after it leaves the device waiting for another Reset.
Result GlDevice::Reset(const PresentParameters& parameters)
{
    if (SDL_GL_MakeCurrent(mpWindow, mContext) != 0) {
        mLastError = std::string("the OpenGL context cannot be made current: ") + SDL_GetError();
        return Result::kNotAvailable;
    }
    int drawableWidth = 0, drawableHeight = 0;
    platform::GetDrawableSize(mpWindow, drawableWidth, drawableHeight);
    // Works on a copy, because resolving the parameters and the full-screen size below may change
    // them. The copy is what ends up in mParameters.
    PresentParameters resolved = parameters;
    // A negative size would turn into a huge unsigned number, so it is raised to 0 first.
    Result result = mDriver.ResolveParameters(0, DeviceType::kHal, uint32_t(std::max(drawableWidth, 0)),
                                              uint32_t(std::max(drawableHeight, 0)), resolved);
    if (result != Result::kOk) {
        // Refused before anything changed: the device goes on as it was.
        mLastError = mDriver.GetLastError();
        return result;
    }
    result = ApplyWindowMode(resolved);
    if (result != Result::kOk)
        return result; // the old back buffer is still there: the device goes on as it was
    if (!resolved.mbWindowed) {
        // The window system may leave the window at another size than the mode's (no window
        // manager, or one that keeps its own size): the picture is drawn at the size it gave.
        SDL_PumpEvents();
        int width = 0, height = 0;
        platform::GetDrawableSize(mpWindow, width, height);
        // Without a usable size the mode's own size stays in force.
        if (width > 0 && height > 0) {
            resolved.mBackBufferWidth = uint32_t(width);
            resolved.mBackBufferHeight = uint32_t(height);
        }
    }
    // The old set goes before the new one is made, so the two do not take up video memory
    // together.
    DestroyFramebuffers();
    result = BuildFramebuffers(resolved);
    if (result != Result::kOk) {
        // The old back buffer is gone: report the device lost until a reset succeeds, so the
        // engine's lost-device path retries.
        mbNeedsReset = true;
        return result;
    }
    mbNeedsReset = false;
    // Stored after the build has succeeded, since Present and ReadPicture take the size of the
    // pictures from here.
    mParameters = resolved;
    ResetSurfaceBindings();
    mbTextureTarget = false;
    // Sets the target size as well as the defaults. ApplyAllStates below must come after it,
    // because it sends whatever mState holds and uses the target height to place the viewport.
    mState.ResetToDefaults(resolved.mBackBufferWidth, resolved.mBackBufferHeight);
    // Not every video driver can change the interval; the picture is right either way.
    SDL_GL_SetSwapInterval(resolved.mPresentationInterval == PresentInterval::kImmediate ? 0 : 1);
    ApplyAllStates();
    // The new pictures hold no shown frame yet, so ReadPicture refuses kPresented until the next
    // Present.
    mbPresentedOnce = false;
    mLastError.clear();
    return Result::kOk;
}

// The same flag makes Present answer kDeviceLost; here the answer says that a Reset is due.
Result GlDevice::TestCooperativeLevel() { return mbNeedsReset ? Result::kDeviceNotReset : Result::kOk; }

// Leaving full screen is attempted just when the window is in it, so a windowed reset of a
// windowed device does not touch the window.
Result GlDevice::ApplyWindowMode(const PresentParameters& parameters)
{
    bool fullscreen = (SDL_GetWindowFlags(mpWindow) & SDL_WINDOW_FULLSCREEN) != 0;
    if (parameters.mbWindowed) {
        if (fullscreen && SDL_SetWindowFullscreen(mpWindow, 0) != 0) {
            mLastError = std::string("the window cannot leave full screen: ") + SDL_GetError();
            return Result::kNotAvailable;
        }
        return Result::kOk;
    }
    // Format and refresh rate stay zero, which leaves their choice to SDL. The mode is set before
    // the switch so that the switch uses it.
    SDL_DisplayMode mode{};
    mode.w = int(parameters.mBackBufferWidth);
    mode.h = int(parameters.mBackBufferHeight);
    if (SDL_SetWindowDisplayMode(mpWindow, &mode) != 0 || SDL_SetWindowFullscreen(mpWindow, SDL_WINDOW_FULLSCREEN) != 0) {
        mLastError = std::string("full screen is not available: ") + SDL_GetError();
        return Result::kNotAvailable;
    }
    return Result::kOk;
}

// Makes two picture framebuffers and, with multisampling, a third one that the drawing goes to.
// Expects the old names to be deleted and zero, because zero is how the code below tells what
// exists. On failure it deletes what it made.
Result GlDevice::BuildFramebuffers(const PresentParameters& parameters)
{
    const GLsizei width = GLsizei(parameters.mBackBufferWidth);
    const GLsizei height = GLsizei(parameters.mBackBufferHeight);
    // 0 means no multisampling, and drawing then goes straight into the pictures.
    const GLsizei samples = GLsizei(mDriver.SampleCount(parameters.mMultiSampleType, parameters.mMultiSampleQuality));

    mbHasDepth = parameters.mbEnableAutoDepthStencil;
    mbHasStencil = mbHasDepth && parameters.mAutoDepthStencilFormat == Format::kD24S8;
    GLenum depthFormat = GL_DEPTH24_STENCIL8;
    if (parameters.mAutoDepthStencilFormat == Format::kD24X8)
        depthFormat = GL_DEPTH_COMPONENT24;
    else if (parameters.mAutoDepthStencilFormat == Format::kD16)
        depthFormat = GL_DEPTH_COMPONENT16;
    const GLenum depthAttachment = mbHasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    // The largest value the depth buffer can hold, 2^16 - 1 or 2^24 - 1. ApplyDepthBias uses it to
    // turn a bias in depth terms into steps of the buffer.
    mDepthUnits = depthFormat == GL_DEPTH_COMPONENT16 ? 65535.0f : 16777215.0f;

    // Empties errors left by earlier calls, so that the check below sees those of this function.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The pictures are textures, which the present program reads; the binding of the unit they
    // are made on comes back after.
    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glGenTextures(2, mPictureColours);
    glGenFramebuffers(2, mPictureFramebuffers);
    // Both pictures share one depth buffer, as they are drawn into in turn. With multisampling
    // they just receive resolved colour and get none.
    if (samples == 0 && mbHasDepth) {
        glGenRenderbuffers(1, &mDepthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, mDepthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
    }
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, mPictureColours[i]);
        // The texture has a single level. Without this limit, a filter that uses mipmaps would
        // treat it as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, mPictureFramebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mPictureColours[i], 0);
        if (mDepthStencil)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, mDepthStencil);
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
    if (samples > 0) {
        glGenRenderbuffers(1, &mMultiSampleColour);
        glBindRenderbuffer(GL_RENDERBUFFER, mMultiSampleColour);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        glGenFramebuffers(1, &mMultiSampleFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mMultiSampleFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mMultiSampleColour);
        if (mbHasDepth) {
            glGenRenderbuffers(1, &mMultiSampleDepthStencil);
            glBindRenderbuffer(GL_RENDERBUFFER, mMultiSampleDepthStencil);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, mMultiSampleDepthStencil);
        }
    }

    GLenum error = glGetError();
    bool complete = true;
    // Framebuffer 0 is the window's own and says nothing about what was made here, so a
    // multisample framebuffer that does not exist is skipped.
    for (GLuint framebuffer : {mPictureFramebuffers[0], mPictureFramebuffers[1], mMultiSampleFramebuffer}) {
        if (framebuffer == 0)
            continue;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (error == GL_OUT_OF_MEMORY || !complete) {
        mLastError = "the back buffer of " + std::to_string(width) + "x" + std::to_string(height) + " with " +
                     std::to_string(samples) + " samples cannot be made";
        DestroyFramebuffers();
        return error == GL_OUT_OF_MEMORY ? Result::kOutOfVideoMemory : Result::kNotAvailable;
    }

    mBack = 0;
    mPresented = 0;
    // The multisample framebuffer stays the drawing target for every frame; without it the target
    // changes with mBack in Present.
    mDrawFramebuffer = samples > 0 ? mMultiSampleFramebuffer : mPictureFramebuffers[0];
    glBindFramebuffer(GL_FRAMEBUFFER, mDrawFramebuffer);
    return Result::kOk;
}

// May be called again with nothing left: the names are set to zero and OpenGL ignores those on
// deletion. BuildFramebuffers relies on the zeros too.
void GlDevice::DestroyFramebuffers()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, mPictureFramebuffers);
    glDeleteTextures(2, mPictureColours);
    glDeleteFramebuffers(1, &mMultiSampleFramebuffer);
    glDeleteRenderbuffers(1, &mMultiSampleColour);
    glDeleteRenderbuffers(1, &mMultiSampleDepthStencil);
    glDeleteRenderbuffers(1, &mDepthStencil);
    mPictureFramebuffers[0] = mPictureFramebuffers[1] = 0;
    mPictureColours[0] = mPictureColours[1] = 0;
    mMultiSampleFramebuffer = mMultiSampleColour = mMultiSampleDepthStencil = mDepthStencil = 0;
    mDrawFramebuffer = 0;
}

// Brings OpenGL in line with mState, whatever it held before. The first three settings have no
// counterpart in mState; the full stencil mask lets a clear reach all eight bits.
void GlDevice::ApplyAllStates()
{
    glCullFace(GL_BACK);
    glDisable(GL_SCISSOR_TEST);
    glStencilMask(0xFF);
    for (uint32_t s = 0; s < uint32_t(RenderState::kCount); ++s)
        ApplyRenderState(RenderState(s), mState.Render(RenderState(s)));
    for (uint32_t sampler = 0; sampler < kMaxSamplers; ++sampler)
        for (uint32_t s = 0; s < uint32_t(SamplerState::kCount); ++s)
            ApplySamplerState(sampler, SamplerState(s), mState.Sampler(sampler, SamplerState(s)));
    ApplyViewport();
}

// mState judges the value first, so a refused one does not reach OpenGL. It must also be stored
// before it is applied, because blend factors and depth bias are read back from mState.
Result GlDevice::SetRenderState(RenderState state, uint32_t value)
{
    Result result = mState.SetRenderState(state, value);
    if (result == Result::kOk)
        ApplyRenderState(state, value);
    return result;
}

void GlDevice::ApplyRenderState(RenderState state, uint32_t value)
{
    switch (state) {
    case RenderState::kZEnable:
        Enable(GL_DEPTH_TEST, value != 0);
        break;
    case RenderState::kZWriteEnable:
        glDepthMask(GLboolean(value != 0));
        break;
    case RenderState::kZFunc:
        glDepthFunc(kCompare[value]);
        break;
    case RenderState::kCullMode:
        // OpenGL judges winding as seen on the screen too: culling clockwise triangles means
        // counter-clockwise ones face the viewer.
        if (value == Cull::kNone) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glFrontFace(value == Cull::kCW ? GL_CCW : GL_CW);
        }
        break;
    case RenderState::kAlphaBlendEnable:
        Enable(GL_BLEND, value != 0);
        break;
    case RenderState::kSrcBlend:
    case RenderState::kDestBlend:
        // OpenGL takes both factors in one call, so a change to either sends the pair. The new
        // value is already in mState.
        glBlendFunc(kBlend[mState.Render(RenderState::kSrcBlend)], kBlend[mState.Render(RenderState::kDestBlend)]);
        break;
    case RenderState::kBlendOp:
        glBlendEquation(kBlendOp[value]);
        break;
    case RenderState::kColorWriteEnable:
        ColorMask(value);
        break;
    case RenderState::kDepthBias:
    case RenderState::kSlopeScaleDepthBias:
        ApplyDepthBias();
        break;
    case RenderState::kAlphaTestEnable:
    case RenderState::kAlphaFunc:
    case RenderState::kAlphaRef:
    case RenderState::kClipping:
    case RenderState::kLighting:
    case RenderState::kCount:
        // Read by the programs (the alpha test runs in the pixel program); nothing to send.
        break;
    }
}

void GlDevice::ApplyDepthBias()
{
    float bias = BitsFloat(mState.Render(RenderState::kDepthBias));
    float slope = BitsFloat(mState.Render(RenderState::kSlopeScaleDepthBias));
    bool on = bias != 0.0f || slope != 0.0f;
    // The bias applies to every kind of primitive, lines included.
    Enable(GL_POLYGON_OFFSET_FILL, on);
    // Offsets for lines and points act on polygons drawn in those fill modes.
    Enable(GL_POLYGON_OFFSET_LINE, on);
    Enable(GL_POLYGON_OFFSET_POINT, on);
    glPolygonOffset(slope, bias * mDepthUnits);
}

Result GlDevice::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value)
{
    // Comes first for the same reason as in SetRenderState: the sampler number and the value are
    // used as indices below without a check.
    Result result = mState.SetSamplerState(sampler, state, value);
    if (result == Result::kOk)
        ApplySamplerState(sampler, state, value);
    return result;
}

void GlDevice::ApplySamplerState(uint32_t sampler, SamplerState state, uint32_t value)
{
    GLuint id = mSamplers[sampler];
    switch (state) {
    case SamplerState::kAddressU:
        glSamplerParameteri(id, GL_TEXTURE_WRAP_S, GLint(kAddress[value]));
        break;
    case SamplerState::kAddressV:
        glSamplerParameteri(id, GL_TEXTURE_WRAP_T, GLint(kAddress[value]));
        break;
    case SamplerState::kAddressW:
        glSamplerParameteri(id, GL_TEXTURE_WRAP_R, GLint(kAddress[value]));
        break;
    case SamplerState::kBorderColor: {
        // The word holds alpha, red, green and blue from the top byte down: 0x80FF0000 is full red
        // with alpha 128 / 255, about 0.5.
        const GLfloat colour[4] = {float((value >> 16) & 0xFF) / 255.0f, float((value >> 8) & 0xFF) / 255.0f,
                                   float(value & 0xFF) / 255.0f, float(value >> 24) / 255.0f};
        glSamplerParameterfv(id, GL_TEXTURE_BORDER_COLOR, colour);
        break;
    }
    case SamplerState::kMagFilter:
        // OpenGL has no anisotropic magnification filter. That setting becomes linear here, and
        // ApplyAnisotropy adds the amount.
        glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, value == Filter::kPoint ? GL_NEAREST : GL_LINEAR);
        ApplyAnisotropy(sampler);
        break;
    case SamplerState::kMinFilter:
    case SamplerState::kMipFilter:
        ApplyMinFilter(sampler);
        ApplyAnisotropy(sampler);
        break;
    case SamplerState::kMipMapLodBias:
        glSamplerParameterf(id, GL_TEXTURE_LOD_BIAS, BitsFloat(value));
        break;
    case SamplerState::kMaxMipLevel:
        // Counts from the largest level: 2 keeps levels 0 and 1 from being used, which is a lower
        // limit on OpenGL's level of detail.
        glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, float(value));
        break;
    case SamplerState::kMaxAnisotropy:
        ApplyAnisotropy(sampler);
        break;
    case SamplerState::kCount:
        break;
    }
}

// OpenGL joins the minification and mipmap filters in one value, so both are read from mState
// whichever changed. Linear with a point mipmap filter gives GL_LINEAR_MIPMAP_NEAREST. Any mipmap
// filter other than point or linear leaves the plain filter, which samples the base level alone.
void GlDevice::ApplyMinFilter(uint32_t sampler)
{
    bool point = mState.Sampler(sampler, SamplerState::kMinFilter) == Filter::kPoint;
    GLenum filter = point ? GL_NEAREST : GL_LINEAR;
    switch (mState.Sampler(sampler, SamplerState::kMipFilter)) {
    case Filter::kPoint:
        filter = point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
        break;
    case Filter::kLinear:
        filter = point ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
        break;
    }
    glSamplerParameteri(mSamplers[sampler], GL_TEXTURE_MIN_FILTER, GLint(filter));
}

// The amount depends on three states, so each of them leads here. Without driver support the
// parameter would be an OpenGL error, hence the early return.
void GlDevice::ApplyAnisotropy(uint32_t sampler)
{
    if (!mDriver.HasAnisotropy())
        return;
    bool anisotropic = mState.Sampler(sampler, SamplerState::kMinFilter) == Filter::kAnisotropic ||
                       mState.Sampler(sampler, SamplerState::kMagFilter) == Filter::kAnisotropic;
    // 1 turns the effect off. It has to be sent, because the sampler may still hold a larger
    // amount from before.
    float amount = anisotropic ? float(mState.Sampler(sampler, SamplerState::kMaxAnisotropy)) : 1.0f;
    glSamplerParameterf(mSamplers[sampler], GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
}

Result GlDevice::SetViewport(const Viewport& viewport)
{
    Result result = mState.SetViewport(viewport);
    if (result == Result::kOk)
        ApplyViewport();
    return result;
}

void GlDevice::ApplyViewport()
{
    // OpenGL counts rows from the bottom.
    const Viewport& v = mState.GetViewport();
    // A viewport at y = 100 with height 200 in a target of 600 rows starts at 600 - 100 - 200 =
    // 300 from the bottom.
    glViewport(GLint(v.mX), GLint(mState.GetTargetHeight() - v.mY - v.mHeight), GLsizei(v.mWidth),
               GLsizei(v.mHeight));
    glDepthRange(v.mMinZ, v.mMaxZ);
}

Result GlDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil)
{
    // A multisampled device's own depth-stencil surface cannot go with a texture target.
    Format depthFormat = GetCurrentDepthFormat();
    if (mbTextureTarget && mMultiSampleFramebuffer && mDepthStencilHandle == kAutoDepthStencilSurface)
        depthFormat = Format::kUnknown;
    // Checked before any OpenGL state is touched, so a refused clear has nothing to put back.
    Result result = DeviceState::CheckClear(flags, depthFormat != Format::kUnknown, depthFormat == Format::kD24S8, z);
    if (result != Result::kOk)
        return result;
    const Viewport& v = mState.GetViewport();
    const uint32_t height = mState.GetTargetHeight();
    // The clear is meant for the viewport's area, but OpenGL's clear ignores the viewport. The
    // scissor rectangle limits it instead, with the same row flip as ApplyViewport.
    const bool partial = v.mX != 0 || v.mY != 0 || v.mWidth != mState.GetTargetWidth() || v.mHeight != height;
    if (partial) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(v.mX), GLint(height - v.mY - v.mHeight), GLsizei(v.mWidth), GLsizei(v.mHeight));
    }
    // A clear fills whole pixels whatever the write masks say; OpenGL's honours them, so they are
    // opened for the clear and put back after it.
    const uint32_t colourMask = mState.Render(RenderState::kColorWriteEnable);
    const bool depthWrite = mState.Render(RenderState::kZWriteEnable) != 0;
    GLbitfield bits = 0;
    if (flags & ClearFlag::kTarget) {
        if (colourMask != ColorWrite::kAll)
            ColorMask(ColorWrite::kAll);
        glClearColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                     float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & ClearFlag::kZBuffer) {
        if (!depthWrite)
            glDepthMask(GL_TRUE);
        glClearDepth(z);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & ClearFlag::kStencil) {
        glClearStencil(GLint(stencil & 0xFF));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
    // Tests the same conditions as the opening above, so a mask that was not changed is not sent
    // again.
    if ((flags & ClearFlag::kTarget) && colourMask != ColorWrite::kAll)
        ColorMask(colourMask);
    if ((flags & ClearFlag::kZBuffer) && !depthWrite)
        glDepthMask(GL_FALSE);
    // Drawing expects the scissor test to be off, as ApplyAllStates leaves it.
    if (partial)
        glDisable(GL_SCISSOR_TEST);
    return Result::kOk;
}

// Averages the samples into a plain picture. Needs the multisample framebuffer to exist, and both
// rectangles must be the same because OpenGL does not scale while resolving. It leaves the read
// and draw bindings changed; Present and ReadPicture bind the current framebuffer again
// afterwards.
void GlDevice::ResolveInto(GLuint target)
{
    const GLint width = GLint(mParameters.mBackBufferWidth);
    const GLint height = GLint(mParameters.mBackBufferHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mMultiSampleFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

Result GlDevice::Present()
{
    if (mbNeedsReset)
        return Result::kDeviceLost;
    mUploadBudget = kGlUploadStepBytes;
    const GLint width = GLint(mParameters.mBackBufferWidth);
    const GLint height = GLint(mParameters.mBackBufferHeight);
    int windowWidth = 0, windowHeight = 0;
    platform::GetDrawableSize(mpWindow, windowWidth, windowHeight);

    const uint32_t colourMask = mState.Render(RenderState::kColorWriteEnable);
    // The picture is drawn into the window, and a mask left by the renderer would hold back some
    // of its channels.
    if (colourMask != ColorWrite::kAll)
        ColorMask(ColorWrite::kAll);
    if (mMultiSampleFramebuffer)
        ResolveInto(mPictureFramebuffers[mBack]);
    // These bindings serve the blit below, which copies from the picture to the window.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mPictureFramebuffers[mBack]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const bool sameSize = windowWidth == width && windowHeight == height;
    // A window destroyed under the program has no size the driver can read back (it would make
    // a buffer of whatever it got): the picture is kept, but not shown.
    if (!platform::X11ErrorWatch::IsLost(SDL_GetWindowID(mpWindow))) {
        std::string failure;
        // The blit runs when there is no present program or when its Draw reports failure, so a
        // frame still reaches the window.
        if (!mpPresentProgram ||
            !mpPresentProgram->Draw(mPictureColours[mBack], width, height, windowWidth, windowHeight, failure)) {
            // An error already recorded is kept, so the same failure in later frames does not
            // replace it.
            if (!failure.empty() && mLastError.empty())
                mLastError = failure;
            // At equal sizes nearest copies pixel for pixel; linear smooths the picture when it
            // has to be scaled.
            glBlitFramebuffer(0, 0, width, height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                              sameSize ? GL_NEAREST : GL_LINEAR);
        }
        SDL_GL_SwapWindow(mpWindow);
    }
    if (colourMask != ColorWrite::kAll)
        ColorMask(colourMask);

    // The next frame goes to the other picture; this one stays for read-back.
    mPresented = mBack;
    mbPresentedOnce = true;
    // Switches between 0 and 1.
    mBack ^= 1;
    if (!mMultiSampleFramebuffer)
        mDrawFramebuffer = mPictureFramebuffers[mBack];
    // The target may be something other than the back buffer, so the current one is asked for
    // instead of binding mDrawFramebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, GetCurrentFramebuffer());
    return Result::kOk;
}

// Hands each notice out once. With two waiting, the fence's comes first and a semicolon parts
// them.
std::string GlDevice::TakeNotice()
{
    std::string notice = std::move(mFenceNotice);
    // A moved-from string has no guaranteed content, so it is cleared to keep the notice from
    // showing up twice.
    mFenceNotice.clear();
    const std::string storage = mpStorageThread ? mpStorageThread->TakeNotice() : std::string();
    if (!storage.empty())
        notice += (notice.empty() ? "" : "; ") + storage;
    return notice;
}

Result GlDevice::FinishFrame()
{
    // A software renderer runs a frame's work only once it is flushed; unflushed, every frame's
    // draws and the buffers they read would be kept until the context goes. One frame stays in
    // flight, as behind a swap, so the next frame's work overlaps this one's.
    // The wait is bounded: past it the frame goes on (the fence is let go unsignalled, which the
    // driver allows) and it is said once.
    if (mFrameFence != nullptr) {
        // A quit or shut-down under way waits no longer than its one deadline.
        const auto now = std::chrono::steady_clock::now();
        const auto until = os::Bound(now + std::chrono::nanoseconds(kFrameFenceDeadlineNs));
        // Once the deadline has passed the wait is 0, which just asks whether the fence is
        // signalled. The test also keeps a negative span from becoming a huge unsigned one.
        const GLuint64 waitNs = until > now ? GLuint64(std::chrono::nanoseconds(until - now).count()) : 0;
        const GLenum answer = glClientWaitSync(mFrameFence, GL_SYNC_FLUSH_COMMANDS_BIT, waitNs);
        if ((answer == GL_TIMEOUT_EXPIRED || answer == GL_WAIT_FAILED) && !mbFenceNoticeGiven && !os::IsEnding()) {
            mbFenceNoticeGiven = true;
            mFenceNotice = answer == GL_WAIT_FAILED ? "the driver could not wait for the last frame; frames go on unpaced"
                                                    : "the last frame was not drawn within 2 s; frames go on without waiting for it";
        }
        glDeleteSync(mFrameFence);
    }
    // Marks the end of the work sent so far; the next call waits for it. The old fence is deleted
    // above, so one exists at a time.
    mFrameFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    return Result::kOk;
}

Result GlDevice::ReadPicture(Picture which, Image& image)
{
    GLuint source = 0;
    // After a failed rebuild there are no pictures to read.
    if (mbNeedsReset) {
        mLastError = "the device needs a reset";
        return Result::kInvalidCall;
    }
    if (which == Picture::kBackBuffer) {
        // The samples drawn so far are resolved into the picture at mBack. Present does this
        // again, so reading in mid-frame does not alter what is shown.
        if (mMultiSampleFramebuffer)
            ResolveInto(mPictureFramebuffers[mBack]);
        source = mPictureFramebuffers[mBack];
    } else if (which == Picture::kPresented && mbPresentedOnce) {
        source = mPictureFramebuffers[mPresented];
    } else {
        mLastError = which == Picture::kPresented ? "nothing has been presented" : "no such picture";
        return Result::kInvalidCall;
    }
    const uint32_t width = mParameters.mBackBufferWidth;
    const uint32_t height = mParameters.mBackBufferHeight;
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> bottomUp(row * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    // Rows are packed without padding, which the row size used below relies on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GetCurrentFramebuffer());

    image.mWidth = width;
    image.mHeight = height;
    image.mPixels.resize(row * height);
    // OpenGL delivers the bottom row first and the image wants the top one first: with 3 rows, row
    // 0 is copied from row 2.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&image.mPixels[size_t(y) * row], &bottomUp[size_t(height - 1 - y) * row], row);
    // A back buffer without alpha reads as opaque.
    if (mParameters.mBackBufferFormat == Format::kX8R8G8B8)
        for (size_t i = 3; i < image.mPixels.size(); i += 4)
            image.mPixels[i] = 0xFF;
    return Result::kOk;
}

} // namespace gfx
