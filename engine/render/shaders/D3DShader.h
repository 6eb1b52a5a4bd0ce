#pragma once
// A named vertex stage for the materials not drawn with an effect: up to four device vertex
// programs (the variants) with their layouts, and the per-draw code that fills their constants.
// Every kind lives in one global list in creation order; triangle sets keep pointers to them
// across device resets, so the objects stay while their device objects come and go. Main thread
// only.

#include "foundation/ListNode.h"
#include "foundation/Ptr.h"
#include "foundation/Symbol.h"
#include "render/shaders/VertexElementMask.h"

#include "gfx/Result.h"

#include <cstdint>

class Agent;
class ShaderParams;
class ZarnVertexBuffer;

namespace gfx {
class VertexDeclaration;
class VertexShader;
struct VertexElement;
} // namespace gfx

class D3DShader : public ListNode<D3DShader, 0> {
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
    // Fills the constants, blend mode and other state for drawing the material with a variant
    // (already bound). flag comes from mesh drawing and changes nothing here.
    virtual void SetConstants(const Ptr<Agent>& agent, const ShaderParams& material, int variant, uint8_t flag) = 0;

    // Lets go of the device objects of every variant (before the device is re-configured).
    void ReleaseObjects();

    // The program of that name, or null: the empty name silently, an unknown one with a line.
    static D3DShader* FindShader(const Symbol& name);
    // Makes the kinds the first time; later calls build every program's device objects again
    // (after a device reset); the programs keep their addresses, so the pointers triangle sets
    // hold stay valid.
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

    // The light registers of the lit register kinds: c9 always, the others as the flags and the
    // material's light group allow (0x01 ambient, 0x02 point lights, 0x04 directional light,
    // 0x08 bump light, 0x10 bump light taken as far away). Registers a path leaves alone keep
    // the values of an earlier draw.
    static void SetupLightConstants(const Ptr<Agent>& agent, const ShaderParams& material, unsigned flags);

    // The current per-vertex alpha buffer of the mesh object the agent carries, making its two
    // buffers first when they do not exist; null when the agent carries no such object.
    static ZarnVertexBuffer* GetAlphaBuffer(Agent& agent);

    static D3DShader* GetFirst();
    D3DShader* GetNext() const { return next; }
    static int GetCount();

    const Symbol& GetName() const { return mName; }
    const char* GetNameText() const { return mpNameText; }
    int GetVariantCount() const { return mVariantCount; }
    // The device objects of a variant (0 to 3), or null.
    gfx::VertexShader* GetProgram(unsigned variant) const;
    gfx::VertexDeclaration* GetDeclaration(unsigned variant) const;

protected:
    // name lives as long as the program (the kinds pass literals).
    explicit D3DShader(const char* name);
    // Takes over one reference to each (either may be null), letting go of what the variant held.
    void SetVariant(unsigned variant, gfx::VertexShader* program, gfx::VertexDeclaration* declaration);
    // Makes the variant's layout from the elements; false, the variant left without one, when
    // the device refuses it.
    bool CreateDeclaration(unsigned variant, const gfx::VertexElement* elements, unsigned count);
    // The layer's register program of this kind into variant 0.
    bool CompileVertexShader();
    // The layer's program of this kind for the variant, with its named constants; a variant of
    // 4 or more is false at once, with nothing said.
    bool CompileVertexShaderHLSL(unsigned variant);
    // The toon kinds' named light constants, written to the variant's program.
    void SetupToonLightConstants(const Ptr<Agent>& agent, const ShaderParams& material, unsigned flags, int variant);

    int mVariantCount = 1;

private:
    bool Compile(unsigned variant, const char* operation);

    Symbol mName;
    const char* mpNameText;
    gfx::VertexShader* mPrograms[kMaxVariants] = {};
    gfx::VertexDeclaration* mDeclarations[kMaxVariants] = {};
};
