#pragma once
// A named vertex stage for the materials not drawn with an effect: up to four device vertex
// programs (the variants) with their layouts, and the per-draw code that fills their constants.
// Every kind lives in one global list in creation order; triangle sets keep pointers to them
// across device resets, so the objects stay while their device objects come and go. Main thread
// only.

#include "foundation/Symbol.h"
#include "render/shaders/VertexElementMask.h"

#include "gfx/Result.h"

class ShaderParams;

namespace gfx {
class VertexDeclaration;
class VertexShader;
} // namespace gfx

class D3DShader {
public:
    static constexpr unsigned kMaxVariants = 4;

    // Releases the device objects of every variant and leaves the list.
    virtual ~D3DShader();
    D3DShader(const D3DShader&) = delete;
    D3DShader& operator=(const D3DShader&) = delete;

    // Passes mesh drawing makes for the material, and the variant bound for each.
    virtual int GetPassCount(const ShaderParams& /*material*/) const { return mVariantCount; }
    virtual int GetVariant(int pass, const ShaderParams& /*material*/) const { return pass; }
    virtual bool IsToon() const { return false; }
    // Builds the kind's layouts and programs; false when one could not be made.
    virtual bool Create() = 0;

    // Lets go of the device objects of every variant (before the device is re-configured).
    void ReleaseObjects();

    // The program of that name, or null: the empty name silently, an unknown one with a line.
    static D3DShader* FindShader(const Symbol& name);
    // Builds every program's device objects again (after a device creation or reset); the
    // programs keep their addresses, so the pointers triangle sets hold stay valid.
    static void CreateAll();
    // Lets go of every program's device objects (before the device is reset or configured).
    static void ReleaseAllPrograms();
    // Destroys every program, first to last.
    static void DestroyAll();

    // Binds the layout of the standard elements the mask asks for, made at first use and kept.
    // A layout that could not be made is not kept: the next bind tries again.
    static gfx::Result BindVertexDeclaration(VertexElementMask mask);
    // Unbinds and lets go of every kept layout (before the device goes away).
    static void ReleaseVertexDeclarations();

    static D3DShader* GetFirst();
    D3DShader* GetNext() const { return mpNext; }
    static int GetCount();

    const Symbol& GetName() const { return mName; }
    int GetVariantCount() const { return mVariantCount; }
    // The device objects of a variant (0 to 3), or null.
    gfx::VertexShader* GetProgram(unsigned variant) const;
    gfx::VertexDeclaration* GetDeclaration(unsigned variant) const;

protected:
    explicit D3DShader(const char* name);
    // Takes over one reference to each (either may be null), letting go of what the variant held.
    void SetVariant(unsigned variant, gfx::VertexShader* program, gfx::VertexDeclaration* declaration);

    int mVariantCount = 1;

private:
    D3DShader* mpPrev = nullptr;
    D3DShader* mpNext = nullptr;
    Symbol mName;
    gfx::VertexShader* mPrograms[kMaxVariants] = {};
    gfx::VertexDeclaration* mDeclarations[kMaxVariants] = {};
};
