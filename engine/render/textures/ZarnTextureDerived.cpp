// The textures derived from a ZarnTexture on request (normal, environment-bump and detail maps),
// and what the in-place processing shares.

#include "render/textures/ZarnTexture.h"

#include "render/textures/TextureDevice.h"

#include "foundation/ConsoleLine.h"

#include "gfx/TextureCopy.h"

#include <cmath>

using namespace gfx;

// Brings the texture into the one layout the caller's byte loops expect. Success of ConvertFormat
// is not enough: the device may have supplied another format, and the texels must be in memory to
// be read.
bool ZarnTexture::ConvertForProcessing(Format format, const char* operation)
{
    SettleImage();
    if (mpD3DTexture == nullptr)
        return false;
    if (!ConvertFormat(format) || mpD3DTexture->GetFormat() != format || !mpD3DTexture->HasMemory()) {
        ConsoleLine(0, "Render") << operation << ": \"" << mName << "\" cannot be had as "
                                 << image::FormatName(format) << ", nothing changed";
        return false;
    }
    return true;
}

// Turns away NaN and the infinities. A NaN would pass through the clamp in SetupDetailMap and has
// no valid byte value.
bool ZarnTexture::IsUsableNumber(float value, const char* operation, const char* argument) const
{
    if (std::isfinite(value)) [[likely]]
        return true;
    ConsoleLine(0, "Render") << operation << ": " << argument << " " << double(value) << " of \"" << mName
                             << "\" is not a number, nothing changed";
    return false;
}

// The texture from Remade has only level 0 written, so the chain must be filled after it is taken
// over.
void ZarnTexture::TakeProcessed(gfx::Texture* texture)
{
    TakeD3DTexture(texture);
    UpdateFromD3DTexture();
    if (mbIsMipMapped)
        GenerateMipMaps();
}

ZarnTexture* ZarnTexture::NewDerivedCopy() const
{
    SettleImage();
    ZarnTexture* derived = new ZarnTexture();
    derived->CopyFrom(*this);
    // Named after its source, so that the set-ups' lines say whose map they made.
    derived->mName = mName;
    return derived;
}

ZarnTexture* ZarnTexture::GetNormalMap(bool (ZarnTexture::*setup)())
{
    // Bit 0 asks for a rebuild, and storing 2 clears it, so the next call returns the kept map. A
    // rebuild deletes the old map, and pointers handed out earlier become invalid. Both getters
    // share this one map.
    const bool rebuild = (mNormalMapFmt & 0x1) != 0;
    if (rebuild)
        mNormalMapFmt = 2;
    if (!rebuild && mpNormalMap != nullptr)
        return mpNormalMap;
    delete mpNormalMap;
    mpNormalMap = NewDerivedCopy();
    (mpNormalMap->*setup)();
    mTextureDataFormats.Set(eTxDataNormalMap);
    return mpNormalMap;
}

ZarnTexture* ZarnTexture::GetSwizzledNormalMap(float) { return GetNormalMap(&ZarnTexture::SwizzleNormalMap); }

ZarnTexture* ZarnTexture::GetHeightNormalMap(float) { return GetNormalMap(&ZarnTexture::SetupBumpMap); }

ZarnTexture* ZarnTexture::GetEnvBumpMap()
{
    // A map with neither of these bits set is deleted and built afresh below.
    if (mpEnvBumpMap != nullptr && (mpEnvBumpMap->mTextureDataFormats.Get() & (eTxDataImage | eTxDataEnvBumpCurrent)) == 0) {
        delete mpEnvBumpMap;
        mpEnvBumpMap = nullptr;
    }
    if (mpEnvBumpMap != nullptr)
        return mpEnvBumpMap;
    mpEnvBumpMap = NewDerivedCopy();
    mpEnvBumpMap->SetupEnvBumpMap();
    mTextureDataFormats.Set(eTxDataEnvBumpMap);
    return mpEnvBumpMap;
}

ZarnTexture* ZarnTexture::GetDetailMap(float brightness)
{
    if (!IsUsableNumber(brightness, "ZarnTexture::GetDetailMap", "brightness"))
        return nullptr;
    // One map is kept for each exact brightness, so 0.5 and 0.25 give two textures. A repeated
    // value returns the kept one and leaves mDetailMapBrightness unchanged.
    auto found = mDetailMaps.find(brightness);
    if (found != mDetailMaps.end())
        return found->second;
    mDetailMapBrightness = brightness;
    ZarnTexture* detail = NewDerivedCopy();
    detail->SetupDetailMap(brightness);
    mDetailMaps[brightness] = detail;
    mTextureDataFormats.Set(eTxDataDetailMap);
    return detail;
}
