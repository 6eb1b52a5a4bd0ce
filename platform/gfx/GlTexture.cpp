#include "gfx/GlTexture.h"

#include "image/Dxt.h"

#include <vector>

namespace gfx {

namespace {

struct GlFormat {
    GLint mInternal;
    GLenum mFormat;
    GLenum mType;
    GLint mSwizzle[4];
    bool mbFloats; // sent as four floats per texel after decoding
};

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

GlTexture::GlTexture(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t usage, Format format, Pool pool,
                     uint32_t id)
    : Texture(width, height, levelCount, usage, format, pool, pool != Pool::kDefault, id),
      mDirtyLevels(levelCount >= 32 ? ~0u : (1u << levelCount) - 1)
{
}

GlTexture::~GlTexture()
{
    // Without its context the name went with it.
    if (mName != 0 && !mContext.expired())
        glDeleteTextures(1, &mName);
}

GLuint GlTexture::Prepare(const std::shared_ptr<int>& context, bool s3tc)
{
    if (mName != 0 && mContext.lock() != context) {
        if (!mContext.expired())
            glDeleteTextures(1, &mName);
        mName = 0;
    }
    if (mName == 0) {
        glGenTextures(1, &mName);
        mContext = context;
        glBindTexture(GL_TEXTURE_2D, mName);
        Define();
        mDirtyLevels = HasMemory() ? (GetLevelCount() >= 32 ? ~0u : (1u << GetLevelCount()) - 1) : 0;
    } else {
        glBindTexture(GL_TEXTURE_2D, mName);
    }
    for (uint32_t level = 0; mDirtyLevels != 0 && level < GetLevelCount(); ++level) {
        if (mDirtyLevels & (1u << level))
            Upload(level, s3tc);
    }
    mDirtyLevels = 0;
    return mName;
}

void GlTexture::Define()
{
    const GlFormat gl = GlFormatOf(GetFormat());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(GetLevelCount()) - 1);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gl.mSwizzle);
    if (HasMemory())
        return;
    // A render target: storage only, drawn into later.
    glTexImage2D(GL_TEXTURE_2D, 0, gl.mInternal, GLsizei(GetWidth()), GLsizei(GetHeight()), 0, gl.mFormat, gl.mType,
                 nullptr);
}

void GlTexture::Upload(uint32_t level, bool s3tc)
{
    LevelDesc desc;
    GetLevelDesc(level, desc);
    const uint8_t* data = GetLevelData(level);
    const GLsizei width = GLsizei(desc.mWidth), height = GLsizei(desc.mHeight);
    const Format format = GetFormat();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (image::IsBlockCompressed(format) && s3tc) {
        glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), CompressedFormat(format), width, height, 0,
                               GLsizei(image::LevelBytes(format, desc.mWidth, desc.mHeight)), data);
        return;
    }
    const GlFormat gl = GlFormatOf(format);
    if (image::IsBlockCompressed(format)) {
        std::vector<uint8_t> bgra(size_t(width) * height * 4);
        image::DecodeDxt(format, data, image::RowPitch(format, desc.mWidth), desc.mWidth, desc.mHeight, bgra.data(),
                         desc.mWidth * 4);
        glTexImage2D(GL_TEXTURE_2D, GLint(level), gl.mInternal, width, height, 0, gl.mFormat, gl.mType, bgra.data());
        return;
    }
    if (gl.mbFloats) {
        std::vector<float> texels(size_t(width) * height * 4);
        image::DecodeTexels(format, data, image::RowPitch(format, desc.mWidth), desc.mWidth, desc.mHeight,
                            texels.data());
        glTexImage2D(GL_TEXTURE_2D, GLint(level), gl.mInternal, width, height, 0, gl.mFormat, gl.mType, texels.data());
        return;
    }
    glTexImage2D(GL_TEXTURE_2D, GLint(level), gl.mInternal, width, height, 0, gl.mFormat, gl.mType, data);
}

} // namespace gfx
