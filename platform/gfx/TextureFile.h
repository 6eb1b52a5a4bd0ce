#pragma once
// Textures and picture files in memory (image/ImageFile.h): what a file holds, a texture made
// from one, a level filled from one, and a texture or level written as one.

#include "gfx/TextureCopy.h"
#include "image/ImageFile.h"

#include <string>
#include <vector>

namespace gfx {

// Sizes for CreateTextureFromFileInMemory: the file's own, rounded up to powers of two or exact.
constexpr uint32_t kSizeFromFile = 0xFFFFFFFFu;
constexpr uint32_t kSizeFromFileExact = 0xFFFFFFFEu;

// The size a texture of a file's picture gets along one side: asked, or for the two values above
// the file's own (rounded up to a power of two for kSizeFromFile).
uint32_t ChooseFileSize(uint32_t asked, uint32_t file);

// Failures of the calls below put the reason in error, for the caller's console line.

// A texture of the file's picture: width and height (or the file's, see above), levels (0: the
// full chain), format (kUnknown: the file's), made with CreateTextureFitted. Level 0 is the
// file's, scaled with filter when the sizes differ; each further level is the file's own where
// the file has it at that size, else made from the one above with mipFilter.
Result CreateTextureFromFileInMemory(Device& device, const void* data, size_t size, uint32_t width, uint32_t height,
                                     uint32_t levels, uint32_t usage, Format format, Pool pool, TextureFilter filter,
                                     TextureFilter mipFilter, Texture** texture, std::string& error);

// Fills every level of made from a picture as CreateTextureFromFileInMemory does.
Result LoadLevelsFromView(Texture& made, const image::ImageView& view, TextureFilter filter, TextureFilter mipFilter);

// Fills one level from the file's level 0, converted and scaled with the filter.
Result LoadLevelFromFileInMemory(Texture& target, uint32_t level, const void* data, size_t size, TextureFilter filter,
                                 std::string& error);

// A DDS file keeps the format and every level; the other kinds take level 0.
Result SaveTextureToFileInMemory(image::FileKind kind, const Texture& texture, std::vector<uint8_t>& out,
                                 std::string& error);
Result SaveLevelToFileInMemory(image::FileKind kind, const Texture& texture, uint32_t level,
                               std::vector<uint8_t>& out, std::string& error);

} // namespace gfx
