// GlDevice's textures: creation, binding to the sampler units, and the copy of a level onto the
// back buffer.

#include "gfx/GlDevice.h"

#include "gfx/GlDriver.h"
#include "gfx/GlTexture.h"

#include <algorithm>
#include <vector>

namespace gfx {

// Creates textures, binds them to sampler units and draws a single level straight onto the back
// buffer. Uploads gathers what the driver supports for GlTexture::Prepare, which the binding paths
// call on the active unit. SetTexture records the texture through BindTexture before changing
// OpenGL, and CopyTextureToBackBuffer later relies on that record, mTextures, to restore unit 0.
GlUpload GlDevice::Uploads(bool stepped)
{
    GlUpload upload;
    upload.mbS3tc = mDriver.HasS3tc();
    upload.mbStorage = mDriver.HasTextureStorage();
    // Stepped uploads share one budget held by the device. Both pointers are borrowed from the
    // device, so a GlUpload must not outlive it.
    upload.mpBudget = stepped ? &mUploadBudget : nullptr;
    upload.mpStorageThread = stepped ? mpStorageThread.get() : nullptr;
    return upload;
}

Result GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                               Pool pool, Texture** texture)
{
    if (texture == nullptr)
        return Result::kInvalidCall;
    *texture = nullptr;
    uint32_t levelCount = 0;
    Result result = CheckTextureRequest(width, height, levels, usage, format, pool, levelCount);
    if (result == Result::kOk)
        result = mDriver.CheckDeviceFormat(0, DeviceType::kHal, Format::kX8R8G8B8, format);
    // Only kNotAvailable reaches the caller as it is; other failures become kInvalidCall. The
    // output is already null by then, and no texture id is used up.
    if (result != Result::kOk)
        return result == Result::kNotAvailable ? result : Result::kInvalidCall;
    *texture = new GlTexture(width, height, levelCount, usage, format, pool, mNextTextureId++);
    return Result::kOk;
}

Result GlDevice::SetTexture(uint32_t stage, Texture* texture)
{
    auto* gl = dynamic_cast<GlTexture*>(texture);
    // A null texture is a valid request to unbind; a texture of another class is refused before
    // BindTexture can record it.
    if (texture != nullptr && gl == nullptr)
        return Result::kInvalidCall;
    const Result result = BindTexture(stage, texture);
    if (result != Result::kOk)
        return result;
    glActiveTexture(GL_TEXTURE0 + stage);
    if (gl)
        gl->Prepare(mpContextToken, Uploads(true));
    else
        glBindTexture(GL_TEXTURE_2D, 0);
    return Result::kOk;
}

Result GlDevice::CopyTextureToBackBuffer(const Texture& texture, uint32_t level)
{
    LevelDesc desc;
    if (texture.GetLevelDesc(level, desc) != Result::kOk || !texture.HasMemory() || mbNeedsReset)
        return Result::kInvalidCall;
    if (mMultiSampleFramebuffer) {
        mLastError = "a level cannot be copied onto a multisampled back buffer";
        return Result::kNotAvailable;
    }
    // Clips without scaling: a 1024x512 level on an 800x600 back buffer shows its left 800 columns
    // and all 512 rows.
    const uint32_t width = std::min(desc.mWidth, mParameters.mBackBufferWidth);
    const uint32_t height = std::min(desc.mHeight, mParameters.mBackBufferHeight);
    // The full level is converted, clipped or not, through four floats a texel, so one path serves
    // each source format. A 256x256 level takes 262144 floats, 1 MiB.
    std::vector<float> texels(size_t(desc.mWidth) * desc.mHeight * 4);
    image::DecodeTexels(desc.mFormat, texture.GetLevelData(level), image::RowPitch(desc.mFormat, desc.mWidth),
                        desc.mWidth, desc.mHeight, texels.data());
    std::vector<uint8_t> bgra(size_t(desc.mWidth) * desc.mHeight * 4);
    image::EncodeTexels(Format::kA8R8G8B8, texels.data(), desc.mWidth, desc.mHeight, bgra.data(), desc.mWidth * 4);

    // A texture and framebuffer of this call's own on unit 0, whose binding comes back after.
    GLuint picture = 0, framebuffer = 0;
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &picture);
    glBindTexture(GL_TEXTURE_2D, picture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(desc.mWidth), GLsizei(desc.mHeight), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, bgra.data());
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mDrawFramebuffer);

    const uint32_t colourMask = mState.Render(RenderState::kColorWriteEnable);
    // glClear writes only the channels the mask lets through, so a narrowed mask would leave old
    // colour around a level smaller than the back buffer.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Rows went up top row first, so the picture's top is OpenGL's row 0: flipped onto the top.
    const GLint top = GLint(mParameters.mBackBufferHeight);
    // Swapped destination rows do the flip. With a height of 600 and a 512-row level, source row 0
    // lands at the top edge, 600, and the last row ends at 88.
    glBlitFramebuffer(0, 0, GLint(width), GLint(height), 0, top, GLint(width), top - GLint(height),
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glColorMask(GLboolean((colourMask & ColorWrite::kRed) != 0), GLboolean((colourMask & ColorWrite::kGreen) != 0),
                GLboolean((colourMask & ColorWrite::kBlue) != 0), GLboolean((colourMask & ColorWrite::kAlpha) != 0));

    // Rebound before the delete, since deleting a bound framebuffer resets its binding to 0.
    glBindFramebuffer(GL_FRAMEBUFFER, GetCurrentFramebuffer());
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &picture);
    // Deleting the picture left unit 0 with no texture. That is right when stage 0 is empty;
    // otherwise the recorded texture has to be bound again.
    if (auto* bound = dynamic_cast<GlTexture*>(mTextures[0]))
        bound->Prepare(mpContextToken, Uploads(true));
    return Result::kOk;
}

} // namespace gfx
