#pragma once
// A recording device whose creation builds the pixel-stage recipes and the static resources, as
// the engine's start-up wires them.

#include "RenderDeviceFixture.h"

#include "render/shaders/ZarnPixelShader.h"
#include "render/textures/ZarnTexture.h"

#include <cstring>
#include <memory>
#include <vector>

class StaticResourceFixture : public RenderDeviceFixture {
protected:
    void SetUp() override
    {
        RenderDeviceFixture::SetUp();
        RenderDevice::SetAloneForTest(false);
    }

    void TearDown() override
    {
        mTextures.clear();
        ReleaseDeviceAndEffects();
        RenderDeviceFixture::TearDown();
    }

    // The device's release stops the effect library its start began but keeps the records filed
    // by name (and those marked failed) for the next device; the engine's own release destroys
    // them after, and so does this, or the next test would start with this one's library.
    static void ReleaseDeviceAndEffects()
    {
        const bool effectsStarted = ZarnEffect::IsRunning();
        RenderDevice::ReleaseDevice();
        if (effectsStarted) {
            ZarnEffect::DestroyAll();
            ZarnEffect::Shutdown();
        }
    }

    // A 4x4 texture made in code from a function of (x, y) giving 0xAARRGGBB; the fixture owns it.
    template <class F>
    ZarnTexture* MakeTexture(F texel)
    {
        auto texture = std::make_unique<ZarnTexture>();
        EXPECT_TRUE(texture->Create(4, 4, true, false));
        uint32_t pitch = 0;
        uint8_t* bits = texture->Lock(0, pitch);
        for (uint32_t y = 0; bits && y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                const uint32_t value = texel(x, y);
                std::memcpy(bits + y * pitch + x * 4, &value, 4);
            }
        texture->Unlock(0);
        mTextures.push_back(std::move(texture));
        return mTextures.back().get();
    }

    // The blue, green, red and alpha bytes of a texel of level 0.
    static std::vector<uint8_t> Texel(const ZarnTexture& texture, uint32_t x, uint32_t y)
    {
        const uint32_t w = texture.GetD3DTexture()->GetWidth(), h = texture.GetD3DTexture()->GetHeight();
        std::vector<uint8_t> texels(size_t(w) * h * 4);
        EXPECT_TRUE(texture.ReadPixels(0, texels.data(), w, h));
        const uint8_t* t = &texels[(size_t(y) * w + x) * 4];
        return {t[0], t[1], t[2], t[3]};
    }

    // The recording device's record of the last draw.
    const gfx::DrawRecord& LastDraw() const { return mpDriver->GetDraws().back(); }
    uint32_t StageState(uint32_t stage, gfx::TextureStageState state) const
    {
        uint32_t value = 0;
        RenderDevice::GetDevice()->GetTextureStageState(stage, state, value);
        return value;
    }
    uint32_t BoundId(uint32_t stage) const
    {
        gfx::Texture* texture = RenderDevice::GetDevice()->GetTexture(stage);
        return texture ? texture->GetId() : 0;
    }
    static uint32_t IdOf(const ZarnTexture* texture)
    {
        return texture && texture->GetD3DTexture() ? texture->GetD3DTexture()->GetId() : 0;
    }

    std::vector<std::unique_ptr<ZarnTexture>> mTextures;
};
