/*
 * Turns picture files held in memory into textures and writes textures back out as files. Loading
 * runs from decoding with ReadImage, through choosing a size and creating the texture, to
 * LoadLevelsFromView, which fills the levels from the largest down. Saving first checks that the
 * levels can be read, then hands a view of them to WriteImage.
 */
#include "gfx/TextureFile.h"

namespace gfx {

namespace {

// Doubles from 1 until size is reached or image::kMaxDimension stops it: 300 gives 512, 256 stays
// 256 and 0 gives 1.
uint32_t PowerOfTwoAtLeast(uint32_t size)
{
    uint32_t p = 1;
    while (p < size && p < image::kMaxDimension)
        p <<= 1;
    return p;
}

} // namespace

uint32_t ChooseFileSize(uint32_t asked, uint32_t file)
{
    if (asked == kSizeFromFile)
        return PowerOfTwoAtLeast(file);
    // A plain 0 is taken as the file's exact size, without rounding.
    if (asked == kSizeFromFileExact || asked == 0)
        return file;
    return asked;
}

Result CreateTextureFromFileInMemory(Device& device, const void* data, size_t size, uint32_t width, uint32_t height,
                                     uint32_t levels, uint32_t usage, Format format, Pool pool, TextureFilter filter,
                                     TextureFilter mipFilter, Texture** texture, std::string& error)
{
    if (texture == nullptr)
        return Result::kInvalidCall;
    *texture = nullptr;
    image::Image storage;
    image::ImageView view;
    image::ImageInfo info;
    if (!image::ReadImage(static_cast<const uint8_t*>(data), size, storage, view, info, error))
        return Result::kInvalidCall;
    width = ChooseFileSize(width, view.mWidth);
    height = ChooseFileSize(height, view.mHeight);
    Texture* made = nullptr;
    Result result = CreateTextureFitted(device, width, height, levels, usage,
                                        format == Format::kUnknown ? view.mFormat : format, pool, &made);
    if (result != Result::kOk) {
        error = std::string("no texture of ") + std::to_string(width) + "x" + std::to_string(height) + " in " +
                image::FormatName(format == Format::kUnknown ? view.mFormat : format) + " can be made";
        return result;
    }
    result = LoadLevelsFromView(*made, view, filter, mipFilter);
    if (result != Result::kOk) {
        error = "the picture could not be copied into the texture";
        // The caller's pointer is still null here, so this reference must be given up now or the
        // texture would leak.
        made->Release();
        return result;
    }
    *texture = made;
    return Result::kOk;
}

Result LoadLevelsFromView(Texture& made, const image::ImageView& view, TextureFilter filter, TextureFilter mipFilter)
{
    Result result = Result::kOk;
    // The order matters: a level the file lacks is filtered from level - 1, which the pass before
    // has just filled. The first failure ends the loop.
    for (uint32_t level = 0; level < made.GetLevelCount() && result == Result::kOk; ++level) {
        LevelDesc desc;
        made.GetLevelDesc(level, desc);
        // Both sides must match. A 300x200 file made into a 512x256 texture may bring a 150x100
        // level 1, but 256x128 is needed, so that level is filtered from level 0 instead.
        const bool fileHasIt = level < view.mLevelCount && view.mLevels[level].mWidth == desc.mWidth &&
                               view.mLevels[level].mHeight == desc.mHeight;
        if (fileHasIt || level == 0) {
            result = LoadLevelFromView(made, level, view, level, nullptr, filter);
        } else {
            const image::ImageView own = made.View();
            result = LoadLevelFromView(made, level, own, level - 1, nullptr, mipFilter);
        }
    }
    return result;
}

Result LoadLevelFromFileInMemory(Texture& target, uint32_t level, const void* data, size_t size, TextureFilter filter,
                                 std::string& error)
{
    image::Image storage;
    image::ImageView view;
    image::ImageInfo info;
    if (!image::ReadImage(static_cast<const uint8_t*>(data), size, storage, view, info, error))
        return Result::kInvalidCall;
    const Result result = LoadLevelFromView(target, level, view, 0, nullptr, filter);
    if (result != Result::kOk)
        error = "the picture could not be copied into the texture";
    return result;
}

Result SaveTextureToFileInMemory(image::FileKind kind, const Texture& texture, std::vector<uint8_t>& out,
                                 std::string& error)
{
    // The view takes in all the levels, so a lock on one of them refuses the save for every file
    // kind.
    if (!texture.HasMemory() || texture.IsAnyLevelLocked()) {
        error = "the texture's levels cannot be read";
        return Result::kInvalidCall;
    }
    return image::WriteImage(kind, texture.View(), out, error) ? Result::kOk : Result::kInvalidCall;
}

Result SaveLevelToFileInMemory(image::FileKind kind, const Texture& texture, uint32_t level, std::vector<uint8_t>& out,
                               std::string& error)
{
    if (!texture.HasMemory() || level >= texture.GetLevelCount() || texture.IsLocked(level)) {
        error = "the texture's level cannot be read";
        return Result::kInvalidCall;
    }
    const image::ImageView all = texture.View();
    // Presents the chosen level as a picture of its own with a single level, so level 2 of a
    // 256x256 texture is written as a 64x64 picture.
    image::ImageView one;
    one.mFormat = all.mFormat;
    one.mWidth = all.mLevels[level].mWidth;
    one.mHeight = all.mLevels[level].mHeight;
    one.mLevelCount = 1;
    one.mLevels[0] = all.mLevels[level];
    return image::WriteImage(kind, one, out, error) ? Result::kOk : Result::kInvalidCall;
}

} // namespace gfx
