// Moving a ZarnTexture: every member changes places with a new texture's, so the source ends up
// owning nothing and the old contents of a move target are released by a temporary.

#include "render/textures/ZarnTexture.h"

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

} // namespace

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
