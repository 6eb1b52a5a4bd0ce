/*
 * Keeps the pixel recipes in one doubly linked list that they join when constructed and leave when
 * destroyed, and manages the device programs they may hold. Lookup by name walks the list from its
 * head. Device programs are released separately from the recipes, so pointers to recipes stay good
 * while the device is re-configured. Creating everything fills an empty list, or else calls
 * Restore on the recipes already there. Nothing here locks the list.
 */
#include "render/shaders/ZarnPixelShader.h"

#include "foundation/ConsoleLine.h"
#include "render/device/RenderDevice.h"
#include "render/shaders/ZarnPixelShaderKinds.h"
#include "meta/FileInterface.h"

#include "gfx/PixelShader.h"

namespace {

struct PixelShaderList {
    ZarnPixelShader* mpFirst = nullptr;
    ZarnPixelShader* mpLast = nullptr;
    int mCount = 0;
};

// The list is a local static, so it is constructed on first use, before any recipe can link itself
// into it.
PixelShaderList& ThePixelShaderList()
{
    static PixelShaderList sList;
    return sList;
}

} // namespace

ZarnPixelShader::ZarnPixelShader(const char* name) : mName(name)
{
    PixelShaderList& list = ThePixelShaderList();
    mpPrev = list.mpLast;
    if (list.mpLast)
        list.mpLast->mpNext = this;
    else
        list.mpFirst = this;
    list.mpLast = this;
    ++list.mCount;
}

ZarnPixelShader::~ZarnPixelShader()
{
    for (gfx::PixelShader*& program : mPrograms) {
        if (program)
            program->Release();
        program = nullptr;
    }
    // A missing neighbour means this recipe was at an end, so the list's own pointer is changed
    // instead. Removing the last recipe leaves both ends null.
    PixelShaderList& list = ThePixelShaderList();
    (mpPrev ? mpPrev->mpNext : list.mpFirst) = mpNext;
    (mpNext ? mpNext->mpPrev : list.mpLast) = mpPrev;
    --list.mCount;
}

ZarnPixelShader* ZarnPixelShader::GetFirst() { return ThePixelShaderList().mpFirst; }
int ZarnPixelShader::GetCount() { return ThePixelShaderList().mCount; }

gfx::PixelShader* ZarnPixelShader::GetProgram(int slot) const
{
    return slot >= 0 && slot < kSlotCount ? mPrograms[slot] : nullptr;
}

ZarnPixelShader* ZarnPixelShader::FindShader(const Symbol& name)
{
    // The second call has a non-empty name, so it goes no deeper; it gives null if "Simple" is not
    // in the list yet.
    if (name.IsEmpty())
        return FindShader(Symbol("Simple"));
    for (ZarnPixelShader* shader = GetFirst(); shader != nullptr; shader = shader->mpNext)
        if (shader->mName == name)
            return shader;
    // A Symbol keeps no text, so the name between the quotes stays empty.
    ConsoleLine(0, "Render") << "ZarnPixelShader::FindShader:Unable to find pixel shader \"\"";
    return nullptr;
}

bool ZarnPixelShader::CompileShader(const char* text, int slot)
{
    if (slot < 0 || slot >= kSlotCount) {
        ConsoleLine(0, "Render") << "ZarnPixelShader::CompileShader: there is no program slot " << slot;
        return false;
    }
    // An adapter without usable pixel programs counts as success, and the slot is left as it was.
    if (!RenderDevice::ArePixelShadersUsable()) {
        mbHasProgram = false;
        return true;
    }
    mbHasProgram = true;
    gfx::Device* device = RenderDevice::GetDevice();
    if (device == nullptr) {
        ConsoleLine(0, "Render") << "ZarnPixelShader::CompileShader without a device";
        return false;
    }
    gfx::PixelShader* program = nullptr;
    const gfx::Result result = device->CreatePixelShader(text, &program);
    if (result == gfx::Result::kOk) {
        // The old program is released only once the new one exists, so a failed call leaves the
        // slot intact.
        if (mPrograms[slot])
            mPrograms[slot]->Release();
        mPrograms[slot] = program;
        return true;
    }
    if (!device->GetLastError().empty())
        ConsoleLine(0, "Render") << device->GetLastError();
    if (result == gfx::Result::kOutOfVideoMemory)
        ConsoleLine(0, "Render")
            << "Microsoft\xC2\xAE Direct3D\xC2\xAE could not allocate sufficient memory to complete the call.";
    else if (result == gfx::Result::kInvalidCall)
        ConsoleLine(0, "Render") << "The data is invalid.";
    else
        ConsoleLine(0, "Render") << "The method call is invalid. For example, a method's parameter may have an "
                                    "invalid value.";
    ConsoleLine(0, "Render") << "ZarnPixelShader::CompileShader";
    LogLastWindowsError();
    // After a failure the answer is still true if the slot holds an earlier program.
    return mPrograms[slot] != nullptr;
}

void ZarnPixelShader::CreateAll()
{
    if (GetFirst() == nullptr) {
        ZarnPixelShaderKinds::CreateAll();
        return;
    }
    for (ZarnPixelShader* shader = GetFirst(); shader != nullptr; shader = shader->mpNext)
        shader->Restore();
}

void ZarnPixelShader::ReleaseAllPrograms()
{
    for (ZarnPixelShader* shader = GetFirst(); shader != nullptr; shader = shader->mpNext) {
        for (gfx::PixelShader*& program : shader->mPrograms) {
            if (program)
                program->Release();
            program = nullptr;
        }
    }
}

void ZarnPixelShader::DestroyAll()
{
    // Each delete unlinks the head, so the loop asks for the first recipe again and never reads a
    // deleted one.
    while (ZarnPixelShader* shader = GetFirst())
        delete shader;
}
