// Moving a ZarnTexture: every member changes places with a new texture's, so the source ends up
// owning nothing and the old contents of a move target are released by a temporary. Copying
// shares the device texture by its count, so releasing one copy never leaves another holding a
// released device object; data sections and derived maps are copied.

#include "render/textures/ZarnTexture.h"

#include "foundation/Heap.h"

#include "gfx/Texture.h"

#include <cstring>
#include <utility>

namespace {

// A member added to ZarnTexture must be added to SwapMembers too; this size check is the reminder.
static_assert(sizeof(ZarnTexture) == 272, "a ZarnTexture member is missing from SwapMembers");

void SwapMembers(ZarnTexture& p, ZarnTexture& q) noexcept
{
    using std::swap;
    swap(p.mName, q.mName);
    swap(p.mImportName, q.mImportName);
    swap(p.mbLocked, q.mbLocked);
    swap(p.mbHasTextureData, q.mbHasTextureData);
    swap(p.mbIsMipMapped, q.mbIsMipMapped);
    swap(p.mbIsFiltered, q.mbIsFiltered);
    swap(p.mbEmbedMipMaps, q.mbEmbedMipMaps);
    swap(p.mbIsWrapU, q.mbIsWrapU);
    swap(p.mbIsWrapV, q.mbIsWrapV);
    swap(p.mNumMipLevels, q.mNumMipLevels);
    swap(p.mD3DFormat, q.mD3DFormat);
    swap(p.mWidth, q.mWidth);
    swap(p.mHeight, q.mHeight);
    swap(p.mLoadedWidth, q.mLoadedWidth);
    swap(p.mLoadedHeight, q.mLoadedHeight);
    swap(p.mWiiForceWidth, q.mWiiForceWidth);
    swap(p.mWiiForceHeight, q.mWiiForceHeight);
    swap(p.mbWiiForceUncompressed, q.mbWiiForceUncompressed);
    swap(p.mTextureDataFormats, q.mTextureDataFormats);
    swap(p.mNormalMapFmt, q.mNormalMapFmt);
    swap(p.mpD3DTexture, q.mpD3DTexture);
    swap(p.mTplTexutreDataSize, q.mTplTexutreDataSize);
    swap(p.mpTplTextureData, q.mpTplTextureData);
    swap(p.mTplAlphaDataSize, q.mTplAlphaDataSize);
    swap(p.mpTplAlphaData, q.mpTplAlphaData);
    swap(p.mJPEGTextureDataSize, q.mJPEGTextureDataSize);
    swap(p.mpJPEGTextureData, q.mpJPEGTextureData);
    swap(p.mpNormalMap, q.mpNormalMap);
    swap(p.mpEnvBumpMap, q.mpEnvBumpMap);
    swap(p.mDetailMapBrightness, q.mDetailMapBrightness);
    p.mDetailMaps.swap(q.mDetailMaps);
    swap(p.mType, q.mType);
    swap(p.mAlphaMode, q.mAlphaMode);
    swap(p.mColorMode, q.mColorMode);
    swap(p.mbAlphaHDR, q.mbAlphaHDR);
    swap(p.mbEncrypted, q.mbEncrypted);
    swap(p.mWiiTextureFormat, q.mWiiTextureFormat);
}

// A heap copy of a data section; null (size 0) for an empty or unusable one.
uint8_t* CopySection(const uint8_t* data, int32_t size)
{
    if (data == nullptr || size <= 0)
        return nullptr;
    auto* copy = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(size)));
    if (copy != nullptr)
        std::memcpy(copy, data, size_t(size));
    return copy;
}

ZarnTexture* CopyMap(const ZarnTexture* map)
{
    return map != nullptr ? new ZarnTexture(*map) : nullptr;
}

} // namespace

ZarnTexture::ZarnTexture(const ZarnTexture& other)
    : mName(other.mName),
      mImportName(other.mImportName),
      mbHasTextureData(other.mbHasTextureData),
      mbIsMipMapped(other.mbIsMipMapped),
      mbIsFiltered(other.mbIsFiltered),
      mbEmbedMipMaps(other.mbEmbedMipMaps),
      mbIsWrapU(other.mbIsWrapU),
      mbIsWrapV(other.mbIsWrapV),
      mNumMipLevels(other.mNumMipLevels),
      mD3DFormat(other.mD3DFormat),
      mWidth(other.mWidth),
      mHeight(other.mHeight),
      mLoadedWidth(other.mLoadedWidth),
      mLoadedHeight(other.mLoadedHeight),
      mWiiForceWidth(other.mWiiForceWidth),
      mWiiForceHeight(other.mWiiForceHeight),
      mbWiiForceUncompressed(other.mbWiiForceUncompressed),
      mTextureDataFormats(other.mTextureDataFormats),
      mNormalMapFmt(other.mNormalMapFmt),
      mpD3DTexture(other.mpD3DTexture),
      mDetailMapBrightness(other.mDetailMapBrightness),
      mType(other.mType),
      mAlphaMode(other.mAlphaMode),
      mColorMode(other.mColorMode),
      mbAlphaHDR(other.mbAlphaHDR),
      mbEncrypted(other.mbEncrypted),
      mWiiTextureFormat(other.mWiiTextureFormat)
{
    // The lock stays with the texture that took it.
    if (mpD3DTexture != nullptr)
        mpD3DTexture->AddRef();
    if ((mpTplTextureData = CopySection(other.mpTplTextureData, other.mTplTexutreDataSize)) != nullptr)
        mTplTexutreDataSize = other.mTplTexutreDataSize;
    if ((mpTplAlphaData = CopySection(other.mpTplAlphaData, other.mTplAlphaDataSize)) != nullptr)
        mTplAlphaDataSize = other.mTplAlphaDataSize;
    if ((mpJPEGTextureData = CopySection(other.mpJPEGTextureData, other.mJPEGTextureDataSize)) != nullptr)
        mJPEGTextureDataSize = other.mJPEGTextureDataSize;
    mpNormalMap = CopyMap(other.mpNormalMap);
    mpEnvBumpMap = CopyMap(other.mpEnvBumpMap);
    for (const auto& [brightness, map] : other.mDetailMaps)
        mDetailMaps[brightness] = CopyMap(map);
}

ZarnTexture& ZarnTexture::operator=(const ZarnTexture& other)
{
    if (this != &other) {
        ZarnTexture copy(other);
        SwapMembers(*this, copy);
    }
    return *this;
}

ZarnTexture::ZarnTexture(ZarnTexture&& other) noexcept
{
    SwapMembers(*this, other);
}

ZarnTexture& ZarnTexture::operator=(ZarnTexture&& other) noexcept
{
    if (this != &other) {
        ZarnTexture taken(std::move(other));
        SwapMembers(*this, taken);
    }
    return *this;
}
