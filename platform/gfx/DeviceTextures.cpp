/*
 * Checks texture requests, binds textures to sampler stages and gives up the device's references
 * when it is destroyed. Each bound object holds one reference taken at binding time, so replacing
 * a binding or destroying the device must release it exactly once.
 */
#include "gfx/Device.h"

namespace gfx {

Device::~Device()
{
    for (Texture*& texture : mTextures) {
        if (texture)
            texture->Release();
        texture = nullptr;
    }
    for (StreamSource& source : mStreams) {
        if (source.mpBuffer)
            source.mpBuffer->Release();
        source.mpBuffer = nullptr;
    }
    if (mpIndices)
        mpIndices->Release();
    mpIndices = nullptr;
    if (mpPixelShader)
        mpPixelShader->Release();
    mpPixelShader = nullptr;
    // Setting null releases the bound object through the same path as a normal rebind.
    Device::SetVertexDeclaration(nullptr);
    Device::SetVertexShader(nullptr);
    // One release per entry, whatever its mRefs, matches the single AddRef made in
    // GetTextureSurface. OnSurfaceFreed is not called on this path.
    for (auto& entry : mSurfaces)
        if (entry.second.mpTexture)
            entry.second.mpTexture->Release();
    mSurfaces.clear();
}

Result Device::CheckTextureRequest(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                                   Pool pool, uint32_t& levelCount)
{
    if (width == 0 || height == 0 || width > image::kMaxDimension || height > image::kMaxDimension ||
        !image::IsKnownFormat(format) || (usage & ~uint32_t(Usage::kRenderTarget)) != 0)
        return Result::kInvalidCall;
    const uint32_t full = image::FullLevelCount(width, height);
    if (levels > full)
        return Result::kInvalidCall;
    // Zero levels asks for the full chain. A render target larger than one level's worth therefore
    // has to ask for 1 explicitly, because the check below wants levelCount to be 1.
    levelCount = levels == 0 ? full : levels;
    const bool target = (usage & Usage::kRenderTarget) != 0;
    // Refuses both mismatches: a render target outside kDefault, and an ordinary texture inside
    // it.
    if (target != (pool == Pool::kDefault))
        return Result::kInvalidCall;
    if (target && ((format != Format::kA8R8G8B8 && format != Format::kX8R8G8B8) || levelCount != 1))
        return Result::kInvalidCall;
    if (uint32_t(pool) > uint32_t(Pool::kScratch))
        return Result::kInvalidCall;
    return Result::kOk;
}

Result Device::BindTexture(uint32_t stage, Texture* texture)
{
    if (stage >= kMaxSamplers)
        return Result::kInvalidCall;
    // Textures in these two pools can be created but not bound. Null passes and clears the stage.
    if (texture && (texture->GetPool() == Pool::kSystemMem || texture->GetPool() == Pool::kScratch))
        return Result::kInvalidCall;
    // Counted before the old one goes, so binding the texture already bound keeps it.
    if (texture)
        texture->AddRef();
    if (mTextures[stage])
        mTextures[stage]->Release();
    mTextures[stage] = texture;
    return Result::kOk;
}

} // namespace gfx
