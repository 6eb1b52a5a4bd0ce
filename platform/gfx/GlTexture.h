#pragma once
// A texture of GlDevice: its levels in memory (the managed pool) and an OpenGL texture that gets
// a changed level at the next binding. Block-compressed levels go up as they are where the
// driver takes S3TC, else decoded to 8-bit colour; the bump formats with an unsigned channel go
// up as floats. Texels are read as the renderer's formats say through swizzles (an X8 format's
// alpha is 1, L8 is grey, A8 is black with alpha).
//
// A big texture (more than a frame's upload budget) goes up in steps when the driver can give all
// its levels' storage at once: the smallest levels first, then each larger one in bands of rows,
// as much a frame as the budget takes. Meanwhile it is drawn from the largest level it has whole
// (a texture of one level, from the rows it has). Every other texture goes up at its binding.
//
// The OpenGL name belongs to the context of the device that last bound the texture; when that
// device is gone (its context with it) the name is forgotten, and a later device makes a new one
// from the levels in memory.

#include "gfx/Texture.h"

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace gfx {

// What an upload may do: send block-compressed levels as they are, make all levels' storage at
// once, and spend at most *mpBudget bytes (taken from it) on a big texture's first upload. Without
// a budget everything goes up at once.
// The bytes a frame sends of big textures' first uploads; a texture larger than this goes up in
// steps.
constexpr int64_t kGlUploadStepBytes = int64_t(8) << 20;

struct GlUpload {
    bool mbS3tc = false;
    bool mbStorage = false;
    int64_t* mpBudget = nullptr;
};

class GlTexture : public Texture {
public:
    GlTexture(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t usage, Format format, Pool pool,
              uint32_t id);

    // The name in the context that context stands for, with every changed level sent (a big
    // texture's first upload as far as the budget goes); the texture is left bound to
    // GL_TEXTURE_2D of the active unit.
    GLuint Prepare(const std::shared_ptr<int>& context, const GlUpload& upload);
    // A level changed since the texture last went up, or its upload is not finished (a draw then
    // sends more first).
    bool HasChanges() const { return mDirtyLevels != 0; }
    // Its first upload is going on in steps.
    bool IsStepping() const { return mStepLevel >= 0; }

protected:
    ~GlTexture() override;
    void OnLevelChanged(uint32_t level) override;

private:
    void Define(const GlUpload& upload, bool stepped);
    // Rows [row, row + rows) of a level (whole levels without storage).
    void Send(uint32_t level, uint32_t row, uint32_t rows, bool s3tc);
    void Upload(uint32_t level, bool s3tc) { Send(level, 0, image::LevelDimension(GetHeight(), level), s3tc); }
    // Sends the next bands of the stepped upload within the budget; at least one band while no
    // level is whole, so that there is something to draw.
    void Step(const GlUpload& upload);
    size_t TotalBytes() const;

    GLuint mName = 0;
    std::weak_ptr<int> mContext;
    uint32_t mDirtyLevels;
    bool mbStorage = false;   // all levels' storage made at once: levels go up as sub-images
    int32_t mStepLevel = -1;  // the level the stepped upload sends, -1 when none
    uint32_t mStepRow = 0;    // its next row
};

} // namespace gfx
