/*
 * Keeps a texture's OpenGL copy in step with its levels in memory and gives the name to draw with.
 * Prepare drives it all: a small texture goes up whole, while a big one with a byte budget gets
 * all its storage at once and fills over several calls, from its smallest level to its largest. If
 * a storage thread can make that storage, a small placeholder is drawn until TakeStorage gets the
 * answer. OnLevelChanged only sets dirty bits, which a later Prepare reads. The other methods work
 * on the bound texture, so binding comes before them.
 */
#include "gfx/GlTexture.h"

#include "gfx/GlStorageThread.h"
#include "image/Dxt.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace gfx {

namespace {

// How one format is handed to GL: the storage it gets, the layout of the texels sent, and the
// swizzle that puts the stored channels where a shader expects them.
struct GlFormat {
    GLint mInternal;
    GLenum mFormat;
    GLenum mType;
    GLint mSwizzle[4];
    bool mbFloats; // sent as four floats per texel after decoding
};

// Core OpenGL has no alpha or luminance textures, so these formats live in red and green and the
// swizzle moves them: a kL8 byte of 255 samples as (1, 1, 1, 1), a kA8 byte of 255 as (0, 0, 0,
// 1). The X formats read alpha as one, whatever their unused byte holds.
GlFormat GlFormatOf(Format format)
{
    const GLint r = GL_RED, g = GL_GREEN, b = GL_BLUE, a = GL_ALPHA, one = GL_ONE, zero = GL_ZERO;
    switch (format) {
    case Format::kA8R8G8B8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {r, g, b, a}, false};
    case Format::kX8R8G8B8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {r, g, b, one}, false};
    case Format::kA8B8G8R8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {r, g, b, a}, false};
    case Format::kX8B8G8R8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {r, g, b, one}, false};
    case Format::kR8G8B8: return {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {r, g, b, one}, false};
    case Format::kA8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {zero, zero, zero, r}, false};
    case Format::kL8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {r, r, r, one}, false};
    case Format::kA8L8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {r, r, r, g}, false};
    case Format::kV8U8: return {GL_RG8_SNORM, GL_RG, GL_BYTE, {r, g, one, one}, false};
    case Format::kL6V5U5:
    case Format::kX8L8V8U8: return {GL_RGBA16F, GL_RGBA, GL_FLOAT, {r, g, b, a}, true};
    default: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {r, g, b, a}, false}; // decoded blocks
    }
}

// Only for block-compressed formats: anything not listed comes out as DXT5. DXT2 and DXT3 have the
// same block layout and differ only in whether colour is premultiplied, which GL does not need to
// know.
GLenum CompressedFormat(Format format)
{
    switch (format) {
    case Format::kDXT1: return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case Format::kDXT2:
    case Format::kDXT3: return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    default: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    }
}

} // namespace

// Every level starts dirty: 3 levels give the mask 0b111. Shifting a 32-bit value by 32 is
// undefined, hence the separate case, here and wherever the mask is rebuilt.
GlTexture::GlTexture(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t usage, Format format, Pool pool,
                     uint32_t id)
    : Texture(width, height, levelCount, usage, format, pool, pool != Pool::kDefault, id),
      mDirtyLevels(levelCount >= 32 ? ~0u : (1u << levelCount) - 1)
{
}

// The request is let go even when the context is gone, so that the storage thread does not keep a
// texture nobody will take.
GlTexture::~GlTexture()
{
    ForgetStorageRequest();
    // Without its context the name went with it.
    if (mName != 0 && !mContext.expired())
        glDeleteTextures(1, &mName);
}

// Counted in the texture's own format, even where Send decodes blocks to larger texels. A 512x512
// texture of 4 bytes a texel with 10 levels comes to 1,398,100 bytes.
size_t GlTexture::TotalBytes() const
{
    size_t total = 0;
    for (uint32_t level = 0; level < GetLevelCount(); ++level)
        total += size_t(image::LevelBytes(GetFormat(), image::LevelDimension(GetWidth(), level),
                                          image::LevelDimension(GetHeight(), level)));
    return total;
}

// Returns with the texture to draw bound. The name can change from one call to the next, from
// placeholder to real texture, so it must not be kept. A null budget means the texture is needed
// whole in this call.
GLuint GlTexture::Prepare(const std::shared_ptr<int>& context, const GlUpload& upload)
{
    // Names belong to the context they were made in. For another one everything is dropped, and
    // the next block starts again from nothing.
    if ((mName != 0 || mpStorage) && mContext.lock() != context) {
        if (mName != 0 && !mContext.expired())
            glDeleteTextures(1, &mName);
        ForgetStorageRequest();
        mName = 0;
    }
    if (mName == 0 && !mpStorage) {
        mContext = context;
        // Steps need a copy in memory to send from later, storage for all levels at once, and a
        // budget to spread over calls. Failing one of these, or at a size within one step, the
        // texture goes up whole now.
        const bool stepped = HasMemory() && upload.mbStorage && upload.mpBudget != nullptr &&
                             int64_t(TotalBytes()) > kGlUploadStepBytes;
        // When the request is accepted mName stays 0, and the mpStorage block below takes over in
        // this same call.
        if (!stepped || upload.mpStorageThread == nullptr || !AskForStorage(upload)) {
            glGenTextures(1, &mName);
            glBindTexture(GL_TEXTURE_2D, mName);
            Define(upload, stepped);
            // A new name holds no texels, so all levels must go up. A texture without memory has
            // nothing to send.
            mDirtyLevels = HasMemory() ? (GetLevelCount() >= 32 ? ~0u : (1u << GetLevelCount()) - 1) : 0;
            mStepLevel = -1;
            mStepRow = 0;
            // Making the storage costs about what sending it does, so its frame sends little else.
            if (stepped)
                BeginSteps(true, upload);
        }
    } else if (mName != 0) {
        glBindTexture(GL_TEXTURE_2D, mName);
    }
    if (mpStorage && !TakeStorage(upload)) {
        if (upload.mpBudget != nullptr) {
            glBindTexture(GL_TEXTURE_2D, mPlaceholder);
            // The placeholder's level 0 is the texture's level mPlaceholderLevel: if that is 4,
            // level 6 goes to GL level 2. Changes to bigger levels are skipped here but stay
            // marked in mDirtyLevels for the real texture.
            for (uint32_t level = mPlaceholderLevel; level < GetLevelCount(); ++level) {
                if (mPlaceholderDirty & (1u << level))
                    Send(level, 0, image::LevelDimension(GetHeight(), level), upload.mbS3tc,
                         GLint(level - mPlaceholderLevel));
            }
            mPlaceholderDirty = 0;
            return mPlaceholder;
        }
        // Needed whole now (a copy onto it): made here after all.
        ForgetStorageRequest();
        glGenTextures(1, &mName);
        glBindTexture(GL_TEXTURE_2D, mName);
        Define(upload, true);
        BeginSteps(false, upload);
    }
    if (mStepLevel >= 0) {
        // Step always spends from a budget, so a null one becomes a limit that is never reached
        // and every level goes up in this call.
        GlUpload rest = upload;
        int64_t unlimited = INT64_MAX;
        if (rest.mpBudget == nullptr)
            rest.mpBudget = &unlimited;
        Step(rest);
    }
    // Levels changed since they went up whole (a stepped upload has not reached the others yet).
    for (uint32_t level = 0; mDirtyLevels != 0 && level < GetLevelCount(); ++level) {
        // With mStepLevel at 3 of 6 levels, 4 and 5 are already whole and are sent again at once,
        // outside the budget; 0 to 3 are left to Step. Without steps mStepLevel is -1 and every
        // level qualifies.
        if ((mDirtyLevels & (1u << level)) && int32_t(level) > mStepLevel) {
            Upload(level, upload.mbS3tc);
            mDirtyLevels &= ~(1u << level);
        }
    }
    return mName;
}

// Sets the steps to start at the smallest level. Charging the storage can take the budget below
// zero; Step then still sends one band of the smallest level, so there is something to draw.
void GlTexture::BeginSteps(bool charged, const GlUpload& upload)
{
    mDirtyLevels = GetLevelCount() >= 32 ? ~0u : (1u << GetLevelCount()) - 1;
    mStepLevel = int32_t(GetLevelCount()) - 1;
    mStepRow = 0;
    if (charged && upload.mpBudget != nullptr)
        *upload.mpBudget -= int64_t(TotalBytes());
    // GL samples nothing below the base level, so levels whose texels have not arrived stay out of
    // sight. Step lowers it as each one is completed.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, GLint(GetLevelCount()) - 1);
}

// Needs a budget and a storage thread, which Prepare has checked. On false no placeholder is left
// and the caller makes the storage itself.
bool GlTexture::AskForStorage(const GlUpload& upload)
{
    const uint32_t count = GetLevelCount();
    // The placeholder first, its memory taken before the thread starts faulting the storage in
    // beside this frame: the smallest levels, as many as fit its bytes.
    const auto levelBytes = [&](uint32_t level) {
        return int64_t(image::LevelBytes(GetFormat(), image::LevelDimension(GetWidth(), level),
                                         image::LevelDimension(GetHeight(), level)));
    };
    // Walks up from the smallest level while the sum fits. If the limit were 6,000 bytes, a
    // 512x512 texture of 4 bytes a texel would take 1x1 to 32x32 (5,460 bytes), giving first = 4
    // of 10 levels.
    uint32_t first = count;
    int64_t bytes = 0;
    while (first > 0 && bytes + levelBytes(first - 1) <= kGlPlaceholderBytes)
        bytes += levelBytes(--first);
    const GlFormat gl = GlFormatOf(GetFormat());
    glGenTextures(1, &mPlaceholder);
    glBindTexture(GL_TEXTURE_2D, mPlaceholder);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gl.mSwizzle);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    mPlaceholderLevel = first;
    mPlaceholderDirty = 0;
    // Set before the Send calls below: storage from glTexStorage2D is immutable, and glTexImage2D
    // on it is an error.
    mbStorage = true;
    if (first == count) {
        // Even its smallest level is too big (one level): drawn as its storage starts, empty.
        const uint8_t nothing[16] = {};
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nothing);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(count - 1 - first));
        glTexStorage2D(GL_TEXTURE_2D, GLsizei(count - first), StorageFormat(upload),
                       GLsizei(image::LevelDimension(GetWidth(), first)),
                       GLsizei(image::LevelDimension(GetHeight(), first)));
        for (uint32_t level = first; level < count; ++level)
            Send(level, 0, image::LevelDimension(GetHeight(), level), upload.mbS3tc, GLint(level - first));
    }
    mpStorage = upload.mpStorageThread->Request(GLsizei(count), StorageFormat(upload), GLsizei(GetWidth()),
                                                GLsizei(GetHeight()));
    if (!mpStorage) {
        glDeleteTextures(1, &mPlaceholder);
        mPlaceholder = 0;
        return false;
    }
    // The placeholder's levels count as dirty too, since the real texture starts without them. No
    // step runs until TakeStorage begins them.
    mDirtyLevels = count >= 32 ? ~0u : (1u << count) - 1;
    mStepLevel = -1;
    mStepRow = 0;
    *upload.mpBudget -= bytes;
    return true;
}

// Polls without waiting. False leaves everything as it was; true means mName has its storage, from
// the thread or made here, and the steps have begun.
bool GlTexture::TakeStorage(const GlUpload& upload)
{
    const GLuint name = mpStorage->Take();
    if (name == 0 && !mpStorage->HasFailed())
        return false;
    // Taken or failed, the request is finished, so it is dropped without Abandon.
    mpStorage.reset();
    glDeleteTextures(1, &mPlaceholder);
    mPlaceholder = 0;
    if (name != 0) {
        mName = name;
        // Binding after the fence has signalled is what makes the other context's storage visible
        // here. The thread sets no parameters, so the level range and swizzle are set now.
        glBindTexture(GL_TEXTURE_2D, mName);
        const GlFormat gl = GlFormatOf(GetFormat());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(GetLevelCount()) - 1);
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gl.mSwizzle);
    } else {
        // The thread could not make it: made here, as without one.
        glGenTextures(1, &mName);
        glBindTexture(GL_TEXTURE_2D, mName);
        Define(upload, true);
    }
    // Only storage made here is charged; the thread's cost this frame nothing.
    BeginSteps(name == 0, upload);
    return true;
}

// Harmless when there is neither request nor placeholder. Call it before mContext changes, because
// the check concerns the context the placeholder was made in.
void GlTexture::ForgetStorageRequest()
{
    if (mpStorage) {
        mpStorage->Abandon();
        mpStorage.reset();
    }
    if (mPlaceholder != 0 && !mContext.expired())
        glDeleteTextures(1, &mPlaceholder);
    mPlaceholder = 0;
}

// Makes no GL call, so it needs no current context.
void GlTexture::OnLevelChanged(uint32_t level)
{
    mDirtyLevels |= 1u << level;
    mPlaceholderDirty |= 1u << level;
    // The level going up in steps starts again; those not reached yet are read when they are.
    if (int32_t(level) == mStepLevel)
        mStepRow = 0;
}

// Sends as many rows as the budget allows and keeps its place in mStepLevel and mStepRow for the
// next call.
void GlTexture::Step(const GlUpload& upload)
{
    const Format format = GetFormat();
    // Blocks cover 4 rows, so compressed levels can only be cut at multiples of 4.
    const uint32_t band = image::IsBlockCompressed(format) ? 4u : 1u;
    bool sentOne = false;
    while (mStepLevel >= 0) {
        const uint32_t level = uint32_t(mStepLevel);
        const uint32_t width = image::LevelDimension(GetWidth(), level);
        const uint32_t height = image::LevelDimension(GetHeight(), level);
        const int64_t bandBytes = int64_t(image::LevelBytes(format, width, std::min(band, height)));
        const bool nothingWhole = level + 1 == GetLevelCount();
        // A spent budget stops the steps, except that the smallest level gets one band per call
        // regardless: until it is whole there is nothing to draw.
        if (*upload.mpBudget < bandBytes && (sentOne || !nothingWhole))
            break;
        // A DXT1 level 256 wide has bands of 512 bytes, so a budget of 3,000 affords 5 bands, or
        // 20 rows; at row 240 of 256 only 16 are left. The unlimited budget does not overflow when
        // multiplied by 4, as a row of blocks takes at least 8 bytes.
        const int64_t affordable = std::max<int64_t>(*upload.mpBudget / std::max<int64_t>(bandBytes, 1), 1);
        const uint32_t rows = uint32_t(std::min<int64_t>(affordable * band, height - mStepRow));
        Send(level, mStepRow, rows, upload.mbS3tc);
        *upload.mpBudget -= int64_t(image::LevelBytes(format, width, rows));
        sentOne = true;
        mStepRow += rows;
        if (mStepRow < height)
            continue;
        // The level is whole: it is drawn from now on.
        mDirtyLevels &= ~(1u << level);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, GLint(level));
        // After level 0 this becomes -1, which Prepare reads as no steps left.
        --mStepLevel;
        mStepRow = 0;
    }
}

// Without steps, a texture with memory gets no storage here: Send makes each level's image as it
// uploads it.
void GlTexture::Define(const GlUpload& upload, bool stepped)
{
    const GlFormat gl = GlFormatOf(GetFormat());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(GetLevelCount()) - 1);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gl.mSwizzle);
    mbStorage = stepped;
    if (stepped) {
        // One allocation of every level: sending the levels one by one as images would make the
        // driver copy them all into one block again at the first draw.
        glTexStorage2D(GL_TEXTURE_2D, GLsizei(GetLevelCount()), StorageFormat(upload), GLsizei(GetWidth()),
                       GLsizei(GetHeight()));
        return;
    }
    if (HasMemory())
        return;
    // A render target: storage only, drawn into later.
    glTexImage2D(GL_TEXTURE_2D, 0, gl.mInternal, GLsizei(GetWidth()), GLsizei(GetHeight()), 0, gl.mFormat, gl.mType,
                 nullptr);
}

// Used for the thread's storage, the placeholder and storage made here alike, because Send's
// compressed uploads must match the storage's format exactly. Without S3TC, blocks are stored as
// the RGBA8 they decode to.
GLenum GlTexture::StorageFormat(const GlUpload& upload) const
{
    if (image::IsBlockCompressed(GetFormat()) && upload.mbS3tc)
        return CompressedFormat(GetFormat());
    return GLenum(GlFormatOf(GetFormat()).mInternal);
}

// Sends rows of one level from memory to glLevel of the bound texture. For compressed formats row
// must be a multiple of 4, and rows too unless they reach the level's end.
void GlTexture::Send(uint32_t level, uint32_t row, uint32_t rows, bool s3tc, GLint glLevel)
{
    LevelDesc desc;
    GetLevelDesc(level, desc);
    const Format format = GetFormat();
    const uint32_t pitch = image::RowPitch(format, desc.mWidth);
    const uint32_t band = image::IsBlockCompressed(format) ? 4u : 1u;
    // For compressed formats the pitch spans a whole row of blocks: at 512 bytes, row 20 starts at
    // 5 * 512 = 2,560.
    const uint8_t* data = GetLevelData(level) + size_t(row / band) * pitch;
    const GLsizei width = GLsizei(desc.mWidth), height = GLsizei(rows);
    // GL is not told the pitch, so rows must follow each other without padding. A kR8G8B8 row of 3
    // texels is 9 bytes; the default alignment of 4 would step 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GlFormat gl = GlFormatOf(format);
    // Whole levels of a texture without storage are images; everything else goes into storage.
    const auto send = [&](GLenum type, GLenum pixelFormat, const void* texels) {
        if (mbStorage)
            glTexSubImage2D(GL_TEXTURE_2D, glLevel, 0, GLint(row), width, height, pixelFormat, type, texels);
        else
            glTexImage2D(GL_TEXTURE_2D, glLevel, gl.mInternal, width, height, 0, pixelFormat, type, texels);
    };
    if (image::IsBlockCompressed(format) && s3tc) {
        const GLsizei bytes = GLsizei(image::LevelBytes(format, desc.mWidth, rows));
        if (mbStorage)
            glCompressedTexSubImage2D(GL_TEXTURE_2D, glLevel, 0, GLint(row), width, height,
                                      CompressedFormat(format), bytes, data);
        else
            glCompressedTexImage2D(GL_TEXTURE_2D, glLevel, CompressedFormat(format), width, height, 0, bytes,
                                   data);
        return;
    }
    if (image::IsBlockCompressed(format)) {
        // GL copies the texels before the call returns, so a local buffer is enough, here and for
        // the floats below.
        std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
        image::DecodeDxt(format, data, pitch, desc.mWidth, rows, bgra.data(), desc.mWidth * 4);
        send(gl.mType, gl.mFormat, bgra.data());
        return;
    }
    if (gl.mbFloats) {
        std::vector<float> texels(size_t(width) * size_t(height) * 4);
        image::DecodeTexels(format, data, pitch, desc.mWidth, rows, texels.data());
        send(gl.mType, gl.mFormat, texels.data());
        return;
    }
    send(gl.mType, gl.mFormat, data);
}

} // namespace gfx
