// The device's bookkeeping of pixel programs and of the surfaces draws go to.

#include "gfx/Device.h"
#include "gfx/MoviePrograms.h"

#include <cstring>

namespace gfx {

const char* FindPixelProgramGlsl(const char* text)
{
    // Program texts join this table with the engine code that hands them over.
    static const struct {
        const char* mpText;
        const char* mpGlsl;
    } kPrograms[] = {
        {kMovieProgramText, kMovieProgramGlsl},
        {kMovieAlphaProgramText, kMovieAlphaProgramGlsl},
    };
    if (text == nullptr || *text == '\0')
        return nullptr;
    for (const auto& program : kPrograms)
        if (program.mpGlsl && std::strcmp(program.mpText, text) == 0)
            return program.mpGlsl;
    return nullptr;
}

Result Device::CreatePixelShader(const char* text, PixelShader** shader)
{
    if (shader == nullptr)
        return Result::kInvalidCall;
    *shader = nullptr;
    const char* glsl = FindPixelProgramGlsl(text);
    if (glsl == nullptr) {
        mLastError = "the pixel program text is not one this device knows";
        return Result::kInvalidCall;
    }
    *shader = new PixelShader(glsl, mNextPixelShaderId++);
    return Result::kOk;
}

Result Device::SetPixelShader(PixelShader* shader)
{
    if (shader)
        shader->AddRef();
    if (mpPixelShader)
        mpPixelShader->Release();
    mpPixelShader = shader;
    return Result::kOk;
}

Result Device::GetRenderTarget(uint32_t index, uint32_t& handle) const
{
    handle = 0;
    if (index != 0)
        return Result::kInvalidCall;
    handle = mRenderTargetHandle;
    return Result::kOk;
}

Result Device::SetRenderTarget(uint32_t index, uint32_t handle)
{
    if (index != 0 || handle != kBackBufferSurface)
        return Result::kInvalidCall;
    mRenderTargetHandle = handle;
    return Result::kOk;
}

Result Device::GetDepthStencilSurface(uint32_t& handle) const
{
    handle = mParameters.mbEnableAutoDepthStencil ? mDepthStencilHandle : 0;
    return handle ? Result::kOk : Result::kNotAvailable;
}

Result Device::SetDepthStencilSurface(uint32_t handle)
{
    if (handle != kAutoDepthStencilSurface || !mParameters.mbEnableAutoDepthStencil)
        return Result::kInvalidCall;
    mDepthStencilHandle = handle;
    return Result::kOk;
}

} // namespace gfx
