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
// Where the device has a storage thread, the storage is made there (GlStorageThread.h) and the
// texture is drawn meanwhile from a placeholder of its smallest levels.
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

class GlStorageRequest;
class GlStorageThread;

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
    // Makes a big texture's storage beside the frame; null: the frame makes it.
    GlStorageThread* mpStorageThread = nullptr;
};

// The most a big texture's placeholder holds (its smallest levels), made on the frame.
constexpr int64_t kGlPlaceholderBytes = int64_t(2) << 20;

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
    // Its first upload is going on in steps (or waits for its storage).
    bool IsStepping() const { return mStepLevel >= 0 || mpStorage != nullptr; }
    // It is drawn from its placeholder while its storage is made beside the frame.
    bool IsWaitingForStorage() const { return mpStorage != nullptr; }

protected:
    ~GlTexture() override;
    void OnLevelChanged(uint32_t level) override;

private:
    void Define(const GlUpload& upload, bool stepped);
    GLenum StorageFormat(const GlUpload& upload) const;
    // The first binding of a big texture: its storage asked of the thread, a placeholder to draw;
    // false when the thread cannot take it.
    bool AskForStorage(const GlUpload& upload);
    // The storage, once made, becomes the texture's (a failed one is made here); false while it
    // is not there yet.
    bool TakeStorage(const GlUpload& upload);
    void BeginSteps(bool charged, const GlUpload& upload);
    void ForgetStorageRequest();
    // Rows [row, row + rows) of a level (whole levels without storage), into GL level glLevel.
    void Send(uint32_t level, uint32_t row, uint32_t rows, bool s3tc, GLint glLevel);
    void Send(uint32_t level, uint32_t row, uint32_t rows, bool s3tc) { Send(level, row, rows, s3tc, GLint(level)); }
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
    std::shared_ptr<GlStorageRequest> mpStorage; // the storage asked of the thread, until taken
    GLuint mPlaceholder = 0;        // drawn until then: levels mPlaceholderLevel and smaller
    uint32_t mPlaceholderLevel = 0;
    uint32_t mPlaceholderDirty = 0; // levels changed since the placeholder got them
};

} // namespace gfx
