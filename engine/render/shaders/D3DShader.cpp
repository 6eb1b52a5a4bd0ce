#include "render/shaders/D3DShader.h"

#include "foundation/ConsoleLine.h"
#include "render/device/RenderDevice.h"

#include "gfx/VertexProgram.h"

namespace {

struct List {
    D3DShader* mpFirst = nullptr;
    D3DShader* mpLast = nullptr;
    int mCount = 0;
};

List& TheList()
{
    static List sList;
    return sList;
}

} // namespace

D3DShader::D3DShader(const char* name) : mName(name)
{
    List& list = TheList();
    mpPrev = list.mpLast;
    if (list.mpLast)
        list.mpLast->mpNext = this;
    else
        list.mpFirst = this;
    list.mpLast = this;
    ++list.mCount;
}

D3DShader::~D3DShader()
{
    ReleaseObjects();
    RenderDevice::ForgetVertexShader(this);
    List& list = TheList();
    if (mpPrev)
        mpPrev->mpNext = mpNext;
    else
        list.mpFirst = mpNext;
    if (mpNext)
        mpNext->mpPrev = mpPrev;
    else
        list.mpLast = mpPrev;
    --list.mCount;
}

void D3DShader::ReleaseObjects()
{
    for (unsigned variant = 0; variant < kMaxVariants; ++variant)
        SetVariant(variant, nullptr, nullptr);
}

D3DShader* D3DShader::FindShader(const Symbol& name)
{
    if (name.IsEmpty())
        return nullptr;
    for (D3DShader* shader = GetFirst(); shader != nullptr; shader = shader->mpNext)
        if (shader->mName == name)
            return shader;
    // A Symbol keeps no text, so the name between the quotes stays empty.
    ConsoleLine(0, "Render") << "D3DShader::FindShader:Unable to find shader \"\"";
    return nullptr;
}

void D3DShader::CreateAll()
{
    for (D3DShader* shader = GetFirst(); shader != nullptr; shader = shader->mpNext)
        shader->Create();
}

void D3DShader::ReleaseAllPrograms()
{
    for (D3DShader* shader = GetFirst(); shader != nullptr; shader = shader->mpNext)
        shader->ReleaseObjects();
}

void D3DShader::DestroyAll()
{
    while (D3DShader* shader = GetFirst())
        delete shader;
}

D3DShader* D3DShader::GetFirst() { return TheList().mpFirst; }
int D3DShader::GetCount() { return TheList().mCount; }

gfx::VertexShader* D3DShader::GetProgram(unsigned variant) const
{
    return variant < kMaxVariants ? mPrograms[variant] : nullptr;
}

gfx::VertexDeclaration* D3DShader::GetDeclaration(unsigned variant) const
{
    return variant < kMaxVariants ? mDeclarations[variant] : nullptr;
}

void D3DShader::SetVariant(unsigned variant, gfx::VertexShader* program, gfx::VertexDeclaration* declaration)
{
    if (variant >= kMaxVariants) {
        if (program)
            program->Release();
        if (declaration)
            declaration->Release();
        return;
    }
    if (mPrograms[variant])
        mPrograms[variant]->Release();
    if (mDeclarations[variant])
        mDeclarations[variant]->Release();
    mPrograms[variant] = program;
    mDeclarations[variant] = declaration;
}
