/*
 * Keeps the global list of vertex programs and owns the device objects in their variant slots. The
 * constructor enters a program in the list and the destructor takes it out, so lookup, rebuild,
 * release and teardown all work from that list. The kinds fill their slots through
 * CreateDeclaration and Compile, which take the device from RenderDevice and fail when there is
 * none. ReleaseObjects empties the slots but leaves the program listed, so a later CreateAll can
 * fill them again.
 */
#include "render/shaders/D3DShader.h"
#include "render/objects/RenderObject_Mesh.h"
#include "scene/Node.h"
#include "scene/Agent.h"

#include "foundation/ConsoleLine.h"
#include "foundation/LinkedList.h"
#include "render/device/RenderDevice.h"
#include "render/shaders/D3DShaderKinds.h"

#include "gfx/Device.h"
#include "gfx/VertexProgram.h"

namespace {

// Built at first use, so a program constructed during static initialisation still finds the list
// ready.
LinkedList<D3DShader, 0>& TheList()
{
    static LinkedList<D3DShader, 0> sList;
    return sList;
}

} // namespace

ZarnVertexBuffer* D3DShader::GetAlphaBuffer(Agent& agent)
{
    RenderObject_Mesh* mesh = agent.mpNode ? agent.mpNode->GetObject<RenderObject_Mesh>(Symbol(), false) : nullptr;
    if (mesh == nullptr)
        return nullptr;
    if (mesh->GetCurrentAlphaBuffer() == nullptr)
        mesh->CreateAlphaBuffers();
    return mesh->GetCurrentAlphaBuffer();
}


D3DShader::D3DShader(const char* name) : mName(name), mpNameText(name ? name : "") { TheList().PushBack(this); }

D3DShader::~D3DShader()
{
    ReleaseObjects();
    RenderDevice::ForgetVertexShader(this);
    TheList().Remove(this);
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
    for (D3DShader* shader = GetFirst(); shader != nullptr; shader = shader->next)
        if (shader->mName == name)
            return shader;
    // A Symbol keeps no text, so the name between the quotes stays empty.
    ConsoleLine(0, "Render") << "D3DShader::FindShader:Unable to find shader \"\"";
    return nullptr;
}

void D3DShader::CreateAll()
{
    // An empty list marks the first call. After DestroyAll it is empty again, so the next call
    // makes the kinds anew.
    if (GetFirst() == nullptr) {
        D3DShaderKinds::CreateKinds();
        return;
    }
    for (D3DShader* shader = GetFirst(); shader != nullptr; shader = shader->next)
        shader->Create();
}

void D3DShader::ReleaseAllPrograms()
{
    for (D3DShader* shader = GetFirst(); shader != nullptr; shader = shader->next)
        shader->ReleaseObjects();
}

void D3DShader::DestroyAll()
{
    // Takes the head afresh each time because the destructor unlinks it; stepping on through next
    // would read a deleted program.
    while (D3DShader* shader = GetFirst())
        delete shader;
}

D3DShader* D3DShader::GetFirst() { return TheList().GetHead(); }
int D3DShader::GetCount() { return TheList().GetCount(); }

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
    // The references were handed over, so a variant out of range must still release them or they
    // would leak.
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

bool D3DShader::CreateDeclaration(unsigned variant, const gfx::VertexElement* elements, unsigned count)
{
    gfx::Device* device = RenderDevice::Detail::gpDevice;
    if (variant >= kMaxVariants || device == nullptr)
        return false;
    gfx::VertexDeclaration* declaration = nullptr;
    device->CreateVertexDeclaration(elements, count, &declaration);
    // The old layout goes even when the device made no new one, so a failure leaves the slot null.
    // Compile differs: it keeps the old program until a new one exists.
    if (mDeclarations[variant])
        mDeclarations[variant]->Release();
    mDeclarations[variant] = declaration;
    if (declaration == nullptr)
        ConsoleLine(0, "Render") << "D3DShader: no layout for " << mpNameText << " (" << device->GetLastError() << ")";
    return declaration != nullptr;
}

bool D3DShader::Compile(unsigned variant, const char* operation)
{
    gfx::Device* device = RenderDevice::Detail::gpDevice;
    if (device == nullptr)
        return false;
    gfx::VertexShader* program = nullptr;
    // The name text and variant number pick the program. An ok result with a null pointer also
    // counts as failure.
    if (device->CreateVertexShader(mpNameText, variant, &program) != gfx::Result::kOk || program == nullptr) {
        // The driver's log stands where a compiler's error text would.
        ConsoleLine(0, nullptr) << device->GetLastError();
        ConsoleLine(0, nullptr) << operation;
        return false;
    }
    if (mPrograms[variant])
        mPrograms[variant]->Release();
    mPrograms[variant] = program;
    return true;
}

bool D3DShader::CompileVertexShader() { return Compile(0, "D3DShader::CompileVertexShader"); }

bool D3DShader::CompileVertexShaderHLSL(unsigned variant)
{
    // Compile indexes mPrograms without a range check, so the variant has to be checked here.
    if (variant >= kMaxVariants)
        return false;
    return Compile(variant, "D3DShader::CompileVertexShaderHLSL");
}
