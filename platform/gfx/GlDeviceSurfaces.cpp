// GlDevice's surfaces: render-target textures drawn into through a framebuffer of their own,
// depth-stencil surfaces as renderbuffers, and the copy of the back buffer onto a texture.

#include "gfx/GlDevice.h"

#include "gfx/GlDriver.h"
#include "gfx/GlTexture.h"

namespace gfx {

namespace {

// Switches drawing between the back buffer and texture surfaces, keeps the depth attachments in
// step with the selected depth-stencil surface, and copies the back buffer into a texture. Both
// setters let the Device base accept the handle first and touch OpenGL only if it succeeds.
// Renderbuffers for created depth surfaces are made when first attached, kept by handle in
// mDepthSurfaces and dropped in OnSurfaceFreed. AttachDepth leaves its framebuffer bound, so its
// callers end by binding GetCurrentFramebuffer again.
GLenum DepthAttachmentOf(Format format)
{
    return format == Format::kD24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

GLenum DepthStorageOf(Format format)
{
    if (format == Format::kD24X8)
        return GL_DEPTH_COMPONENT24;
    if (format == Format::kD16)
        return GL_DEPTH_COMPONENT16;
    // Also the answer for a format that is neither of the two above.
    return GL_DEPTH24_STENCIL8;
}

// Binding a texture to draw into must not disturb what the active unit samples.
class TextureUnitKeeper {
public:
    TextureUnitKeeper()
    {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &mUnit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &mTexture);
    }
    ~TextureUnitKeeper()
    {
        // The unit goes first: glBindTexture acts on the active unit, so the other order could put
        // the saved texture on whichever unit was left active.
        glActiveTexture(GLenum(mUnit));
        glBindTexture(GL_TEXTURE_2D, GLuint(mTexture));
    }

private:
    GLint mUnit = 0;
    GLint mTexture = 0;
};

} // namespace

void GlDevice::AttachDepth(GLuint framebuffer, bool multisampled)
{
    // Zero is a framebuffer not generated yet; to OpenGL it names the default framebuffer, which
    // takes no renderbuffers.
    if (framebuffer == 0)
        return;
    GLuint renderbuffer = 0;
    Format format = GetCurrentDepthFormat();
    // The automatic surface has a renderbuffer for each sample mode. A created surface gets
    // single-sample storage only, so a multisampled framebuffer is left without depth while one is
    // selected; mixed sample counts would make it incomplete.
    if (mDepthStencilHandle == kAutoDepthStencilSurface) {
        renderbuffer = multisampled ? mMultiSampleDepthStencil : mDepthStencil;
    } else if (!multisampled) {
        auto it = mDepthSurfaces.find(mDepthStencilHandle);
        if (it == mDepthSurfaces.end()) {
            if (const Surface* surface = FindSurface(mDepthStencilHandle)) {
                GLuint made = 0;
                glGenRenderbuffers(1, &made);
                glBindRenderbuffer(GL_RENDERBUFFER, made);
                glRenderbufferStorage(GL_RENDERBUFFER, DepthStorageOf(surface->mFormat), GLsizei(surface->mWidth),
                                      GLsizei(surface->mHeight));
                it = mDepthSurfaces.emplace(mDepthStencilHandle, made).first;
            }
        }
        if (it != mDepthSurfaces.end())
            renderbuffer = it->second;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Empties the depth and stencil points together. Going from D24S8 to D16 fills only the depth
    // point, and the old stencil would otherwise stay attached beside it.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (renderbuffer != 0)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, DepthAttachmentOf(format), GL_RENDERBUFFER, renderbuffer);
}

void GlDevice::AttachDepthEverywhere()
{
    if (mMultiSampleFramebuffer) {
        AttachDepth(mMultiSampleFramebuffer, true);
    } else {
        AttachDepth(mPictureFramebuffers[0], false);
        AttachDepth(mPictureFramebuffers[1], false);
    }
    if (mbTextureTarget)
        AttachDepth(mTargetFramebuffer, false);
    glBindFramebuffer(GL_FRAMEBUFFER, GetCurrentFramebuffer());
}

Result GlDevice::SetRenderTarget(uint32_t index, uint32_t handle)
{
    const Result result = Device::SetRenderTarget(index, handle);
    if (result != Result::kOk)
        return result;
    mbTextureTarget = handle != kBackBufferSurface;
    if (mbTextureTarget) {
        auto* texture = dynamic_cast<GlTexture*>(FindSurface(handle)->mpTexture);
        if (mTargetFramebuffer == 0)
            glGenFramebuffers(1, &mTargetFramebuffer);
        GLuint name = 0;
        if (texture) {
            TextureUnitKeeper keeper;
            name = texture->Prepare(mpContextToken, Uploads(false));
        }
        glBindFramebuffer(GL_FRAMEBUFFER, mTargetFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        // AttachDepthEverywhere passes over this framebuffer while the back buffer is the target,
        // so a depth surface selected in that time is caught up with here.
        AttachDepth(mTargetFramebuffer, false);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GetCurrentFramebuffer());
    ApplyViewport();
    return Result::kOk;
}

Result GlDevice::SetDepthStencilSurface(uint32_t handle)
{
    const Result result = Device::SetDepthStencilSurface(handle);
    if (result == Result::kOk)
        AttachDepthEverywhere();
    return result;
}

void GlDevice::OnSurfaceFreed(uint32_t handle)
{
    // A surface that was never attached has no entry. Erasing matters as much as deleting: a later
    // surface under the same handle would find the dead name instead of getting storage of its own
    // size and format.
    auto it = mDepthSurfaces.find(handle);
    if (it == mDepthSurfaces.end())
        return;
    glDeleteRenderbuffers(1, &it->second);
    mDepthSurfaces.erase(it);
}

Result GlDevice::CopyBackBufferToSurface(uint32_t handle)
{
    const Surface* surface = FindSurface(handle);
    auto* texture = surface ? dynamic_cast<GlTexture*>(surface->mpTexture) : nullptr;
    if (texture == nullptr || mbNeedsReset)
        return Result::kInvalidCall;
    GLuint name = 0;
    {
        TextureUnitKeeper keeper;
        name = texture->Prepare(mpContextToken, Uploads(false));
    }
    if (mCopyFramebuffer == 0)
        glGenFramebuffers(1, &mCopyFramebuffer);
    // The blit below reads the single-sample picture, so the samples must be resolved into it
    // first. OpenGL also refuses a blit that scales straight from a multisampled source.
    if (mMultiSampleFramebuffer)
        ResolveInto(mPictureFramebuffers[mBack]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mCopyFramebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mPictureFramebuffers[mBack]);
    const uint32_t colourMask = mState.Render(RenderState::kColorWriteEnable);
    if (colourMask != ColorWrite::kAll)
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The whole back buffer is stretched or shrunk to the surface: 800x600 onto 400x300 keeps one
    // pixel of each 2x2 block, unfiltered.
    glBlitFramebuffer(0, 0, GLint(mParameters.mBackBufferWidth), GLint(mParameters.mBackBufferHeight), 0, 0,
                      GLint(surface->mWidth), GLint(surface->mHeight), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (colourMask != ColorWrite::kAll)
        glColorMask(GLboolean((colourMask & ColorWrite::kRed) != 0), GLboolean((colourMask & ColorWrite::kGreen) != 0),
                    GLboolean((colourMask & ColorWrite::kBlue) != 0), GLboolean((colourMask & ColorWrite::kAlpha) != 0));
    // A texture deleted while attached to an unbound framebuffer keeps its storage, so the copy
    // framebuffer lets go of it now.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GetCurrentFramebuffer());
    return Result::kOk;
}

} // namespace gfx
