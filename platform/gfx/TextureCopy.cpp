#include "gfx/TextureCopy.h"

#include "image/Stop.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace gfx {

namespace {

// Rows are converted this many at a time when no scaling is needed (a block row), so a large
// level never needs all its texels as floats at once.
constexpr uint32_t kBand = 4;

size_t RowOffset(Format format, uint32_t pitch, uint32_t row)
{
    return size_t(image::IsBlockCompressed(format) ? row / 4 : row) * pitch;
}

void ConvertSameSize(const image::ImageLevel& source, Format sourceFormat, uint8_t* target, Format targetFormat,
                     uint32_t targetPitch)
{
    if (sourceFormat == targetFormat) {
        std::memcpy(target, source.mpData, source.mSize);
        return;
    }
    std::vector<float> texels(size_t(source.mWidth) * kBand * 4);
    for (uint32_t row = 0; row < source.mHeight && !image::StopAsked(); row += kBand) {
        const uint32_t rows = std::min(kBand, source.mHeight - row);
        image::DecodeTexels(sourceFormat, source.mpData + RowOffset(sourceFormat, source.mPitch, row), source.mPitch,
                            source.mWidth, rows, texels.data());
        image::EncodeTexels(targetFormat, texels.data(), source.mWidth, rows,
                            target + RowOffset(targetFormat, targetPitch, row), targetPitch);
    }
}

// Scales whole bands of rows when the rows map one to one or two to one (a box halving, as mip
// levels are made), so that large levels are never held as floats all at once.
bool ScaleInBands(const image::ImageLevel& source, Format sourceFormat, uint8_t* target, Format targetFormat,
                  uint32_t targetWidth, uint32_t targetHeight, uint32_t targetPitch, TextureFilter filter,
                  uint32_t firstRow = 0, uint32_t endRow = UINT32_MAX)
{
    uint32_t ratio = 0;
    if (source.mHeight == targetHeight)
        ratio = 1;
    else if (filter == TextureFilter::kBox && source.mHeight == targetHeight * 2)
        ratio = 2;
    else
        return false;
    std::vector<float> band(size_t(source.mWidth) * kBand * ratio * 4);
    std::vector<float> scaled(size_t(targetWidth) * kBand * 4);
    for (uint32_t row = firstRow; row < std::min(targetHeight, endRow) && !image::StopAsked(); row += kBand) {
        const uint32_t rows = std::min(kBand, targetHeight - row);
        image::DecodeTexels(sourceFormat, source.mpData + RowOffset(sourceFormat, source.mPitch, row * ratio),
                            source.mPitch, source.mWidth, rows * ratio, band.data());
        if (ratio == 2) {
            const size_t line = size_t(source.mWidth) * 4;
            for (uint32_t r = 0; r < rows; ++r)
                for (size_t i = 0; i < line; ++i)
                    band[r * line + i] = (band[2 * r * line + i] + band[(2 * r + 1) * line + i]) * 0.5f;
        }
        if (ratio == 2 && source.mWidth == targetWidth * 2) {
            // Whole 2 x 2 blocks: the other half of the box, without building taps for every band.
            const size_t line = size_t(source.mWidth) * 4;
            for (uint32_t r = 0; r < rows; ++r) {
                const float* in = band.data() + r * line;
                float* out = scaled.data() + size_t(r) * targetWidth * 4;
                for (size_t i = 0; i < size_t(targetWidth) * 4; ++i)
                    out[i] = (in[(i / 4) * 8 + i % 4] + in[(i / 4) * 8 + 4 + i % 4]) * 0.5f;
            }
        } else {
            image::Resample(band.data(), source.mWidth, rows, scaled.data(), targetWidth, rows, filter);
        }
        image::EncodeTexels(targetFormat, scaled.data(), targetWidth, rows,
                            target + RowOffset(targetFormat, targetPitch, row), targetPitch);
    }
    return true;
}

// Scales any other ratio in bands of target rows: only the source rows a band's taps reach are
// read as floats, so a camera's picture is never held as hundreds of megabytes of them; texel for
// texel what scaling the whole gives.
bool ScaleAnyInBands(const image::ImageLevel& source, Format sourceFormat, uint8_t* target, Format targetFormat,
                     uint32_t targetWidth, uint32_t targetHeight, uint32_t targetPitch, TextureFilter filter,
                     uint32_t firstRow = 0, uint32_t endRow = UINT32_MAX)
{
    if (filter == TextureFilter::kNone)
        return false;
    // A multiple of a compressed block's rows.
    constexpr uint32_t kRows = kFilterBandRows;
    image::BandResampler resampler(source.mWidth, source.mHeight, targetWidth, targetHeight, filter);
    const bool blocks = image::IsBlockCompressed(sourceFormat);
    std::vector<float> rows;
    std::vector<float> scaled(size_t(targetWidth) * kRows * 4);
    for (uint32_t first = firstRow; first < std::min(targetHeight, endRow) && !image::StopAsked(); first += kRows) {
        const uint32_t count = std::min(kRows, targetHeight - first);
        uint32_t from = 0, to = 0;
        resampler.SourceRows(first, count, from, to);
        if (blocks)
            from = from / 4 * 4, to = std::min(source.mHeight, (to + 3) / 4 * 4);
        rows.resize(size_t(to - from) * source.mWidth * 4);
        image::DecodeTexels(sourceFormat, source.mpData + RowOffset(sourceFormat, source.mPitch, from), source.mPitch,
                            source.mWidth, to - from, rows.data());
        resampler.Resample(rows.data(), from, to, first, count, scaled.data());
        image::EncodeTexels(targetFormat, scaled.data(), targetWidth, count,
                            target + RowOffset(targetFormat, targetPitch, first), targetPitch);
    }
    return true;
}

// A mip level of 8-bit colour and alpha made from the one above by exact 2 x 2 averages of the
// bytes (rounded half up, as the float path rounds): the common case, without a float per
// channel. False for anything else.
bool HalveBytes(const image::ImageLevel& source, Format sourceFormat, uint8_t* target, Format targetFormat,
                uint32_t targetWidth, uint32_t targetHeight, uint32_t targetPitch, TextureFilter filter,
                uint32_t firstRow = 0, uint32_t endRow = UINT32_MAX)
{
    if (filter != TextureFilter::kBox || sourceFormat != targetFormat ||
        (sourceFormat != Format::kA8R8G8B8 && sourceFormat != Format::kA8B8G8R8) ||
        source.mWidth != targetWidth * 2 || source.mHeight != targetHeight * 2)
        return false;
    for (uint32_t y = firstRow; y < std::min(targetHeight, endRow) && !image::StopAsked(); ++y) {
        const uint8_t* upper = source.mpData + size_t(2 * y) * source.mPitch;
        const uint8_t* lower = upper + source.mPitch;
        uint8_t* out = target + size_t(y) * targetPitch;
        for (size_t i = 0; i < size_t(targetWidth) * 4; ++i) {
            const size_t at = (i / 4) * 8 + i % 4;
            out[i] = uint8_t((upper[at] + upper[at + 4] + lower[at] + lower[at + 4] + 2) / 4);
        }
    }
    return true;
}

} // namespace

Result CreateTextureFitted(Device& device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                           Format format, Pool pool, Texture** texture)
{
    width = std::clamp<uint32_t>(width, 1, image::kMaxDimension);
    height = std::clamp<uint32_t>(height, 1, image::kMaxDimension);
    levels = std::min(levels, image::FullLevelCount(width, height));
    if ((usage & Usage::kRenderTarget) != 0)
        levels = 1;
    Result result = device.CreateTexture(width, height, levels, usage, format, pool, texture);
    if (result == Result::kOk)
        return result;
    const Format fallback = image::HasAlpha(format) ? Format::kA8R8G8B8 : Format::kX8R8G8B8;
    if (format == fallback)
        return result;
    return device.CreateTexture(width, height, levels, usage, fallback, pool, texture);
}

Result LoadLevelFromView(Texture& target, uint32_t targetLevel, const image::ImageView& source, uint32_t sourceLevel,
                         const PictureRect* rect, TextureFilter filter)
{
    LevelDesc desc;
    if (target.GetLevelDesc(targetLevel, desc) != Result::kOk || !target.HasMemory() || target.IsLocked(targetLevel) ||
        sourceLevel >= source.mLevelCount || source.mLevels[sourceLevel].mpData == nullptr)
        return Result::kInvalidCall;
    // A level told to stop is not begun: what it leaves is thrown away.
    if (image::StopAsked())
        return Result::kInvalidCall;
    const image::ImageLevel& level = source.mLevels[sourceLevel];
    PictureRect area{0, 0, level.mWidth, level.mHeight};
    if (rect) {
        if (rect->mLeft >= rect->mRight || rect->mTop >= rect->mBottom || rect->mRight > level.mWidth ||
            rect->mBottom > level.mHeight)
            return Result::kInvalidCall;
        area = *rect;
    }
    uint8_t* out = target.GetLevelData(targetLevel);
    const uint32_t outPitch = image::RowPitch(desc.mFormat, desc.mWidth);
    const uint32_t width = area.mRight - area.mLeft, height = area.mBottom - area.mTop;
    if (!rect && width == desc.mWidth && height == desc.mHeight) {
        ConvertSameSize(level, source.mFormat, out, desc.mFormat, outPitch);
        target.MarkLevelChanged(targetLevel);
        return Result::kOk;
    }
    if (!rect && (HalveBytes(level, source.mFormat, out, desc.mFormat, desc.mWidth, desc.mHeight, outPitch, filter) ||
                  ScaleInBands(level, source.mFormat, out, desc.mFormat, desc.mWidth, desc.mHeight, outPitch, filter) ||
                  ScaleAnyInBands(level, source.mFormat, out, desc.mFormat, desc.mWidth, desc.mHeight, outPitch,
                                  filter))) {
        target.MarkLevelChanged(targetLevel);
        return Result::kOk;
    }
    // Whole pictures as floats are hundreds of megabytes for a camera's picture: left unfilled
    // until the steps below write them, row by row, so that a stop between rows is not held up by
    // a fill of the whole.
    const std::unique_ptr<float[]> whole(new float[size_t(level.mWidth) * level.mHeight * 4]);
    image::DecodeTexels(source.mFormat, level.mpData, level.mPitch, level.mWidth, level.mHeight, whole.get());
    if (image::StopAsked())
        return Result::kInvalidCall;
    std::unique_ptr<float[]> cut;
    const float* picture = whole.get();
    if (width != level.mWidth || height != level.mHeight) {
        cut.reset(new float[size_t(width) * height * 4]);
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(&cut[size_t(y) * width * 4], &whole[(size_t(area.mTop + y) * level.mWidth + area.mLeft) * 4],
                        size_t(width) * 16);
        picture = cut.get();
    }
    std::unique_ptr<float[]> scaled;
    if (width != desc.mWidth || height != desc.mHeight) {
        scaled.reset(new float[size_t(desc.mWidth) * desc.mHeight * 4]);
        image::Resample(picture, width, height, scaled.get(), desc.mWidth, desc.mHeight, filter);
        picture = scaled.get();
    }
    if (image::StopAsked())
        return Result::kInvalidCall;
    image::EncodeTexels(desc.mFormat, picture, desc.mWidth, desc.mHeight, out, outPitch);
    target.MarkLevelChanged(targetLevel);
    return Result::kOk;
}

Result LoadLevelFromLevel(Texture& target, uint32_t targetLevel, const Texture& source, uint32_t sourceLevel,
                          TextureFilter filter)
{
    if (!source.HasMemory() || source.IsLocked(sourceLevel) || &target == &source)
        return Result::kInvalidCall;
    return LoadLevelFromView(target, targetLevel, source.View(), sourceLevel, nullptr, filter);
}

Result FilterLevels(Texture& texture, uint32_t firstLevel, TextureFilter filter)
{
    if (firstLevel >= texture.GetLevelCount() || !texture.HasMemory() || texture.IsAnyLevelLocked())
        return Result::kInvalidCall;
    for (uint32_t level = firstLevel + 1; level < texture.GetLevelCount() && !image::StopAsked(); ++level) {
        // The level above is read from memory the call does not write.
        const image::ImageView view = texture.View();
        const Result result = LoadLevelFromView(texture, level, view, level - 1, nullptr, filter);
        if (result != Result::kOk)
            return result;
    }
    return Result::kOk;
}

Result FilterLevelRows(Texture& texture, uint32_t level, uint32_t firstRow, uint32_t rowCount)
{
    LevelDesc desc;
    if (level == 0 || texture.GetLevelDesc(level, desc) != Result::kOk || !texture.HasMemory() ||
        texture.IsAnyLevelLocked() || firstRow % kFilterBandRows != 0 || rowCount == 0)
        return Result::kInvalidCall;
    const image::ImageView view = texture.View();
    const image::ImageLevel& source = view.mLevels[level - 1];
    const Format format = desc.mFormat;
    uint8_t* out = texture.GetLevelData(level);
    const uint32_t pitch = image::RowPitch(format, desc.mWidth);
    const uint32_t end = firstRow + std::min(rowCount, desc.mHeight - std::min(firstRow, desc.mHeight));
    const TextureFilter box = TextureFilter::kBox;
    // The same choice of path as a whole level's, so that the rows are those it would make.
    if (HalveBytes(source, format, out, format, desc.mWidth, desc.mHeight, pitch, box, firstRow, end) ||
        ScaleInBands(source, format, out, format, desc.mWidth, desc.mHeight, pitch, box, firstRow, end) ||
        ScaleAnyInBands(source, format, out, format, desc.mWidth, desc.mHeight, pitch, box, firstRow, end))
        return Result::kOk;
    return Result::kInvalidCall;
}

} // namespace gfx
