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

} // namespace gfx
