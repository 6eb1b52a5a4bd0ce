#pragma once
// A texture of GlDevice: its levels in memory (the managed pool) and an OpenGL texture that gets
// a changed level at the next binding. Block-compressed levels go up as they are where the
// driver takes S3TC, else decoded to 8-bit colour; the bump formats with an unsigned channel go
// up as floats. Texels are read as the renderer's formats say through swizzles (an X8 format's
// alpha is 1, L8 is grey, A8 is black with alpha).
//
// The OpenGL name belongs to the context of the device that last bound the texture; when that
// device is gone (its context with it) the name is forgotten, and a later device makes a new one
// from the levels in memory.

#include "gfx/Texture.h"

#include <epoxy/gl.h>

#include <memory>

namespace gfx {

class GlTexture : public Texture {
public:
    GlTexture(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t usage, Format format, Pool pool,
              uint32_t id);

    // The name in the context that context stands for, with every changed level sent; the
    // texture is left bound to GL_TEXTURE_2D of the active unit. s3tc: the driver takes S3TC.
    GLuint Prepare(const std::shared_ptr<int>& context, bool s3tc);
    // A level changed since the texture last went up (a draw then sends it first).
    bool HasChanges() const { return mDirtyLevels != 0; }

protected:
    ~GlTexture() override;
    void OnLevelChanged(uint32_t level) override { mDirtyLevels |= 1u << level; }

private:
    void Define();
    void Upload(uint32_t level, bool s3tc);

    GLuint mName = 0;
    std::weak_ptr<int> mContext;
    uint32_t mDirtyLevels;
};

} // namespace gfx
