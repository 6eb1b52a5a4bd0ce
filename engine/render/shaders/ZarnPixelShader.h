#pragma once
// A named recipe for the pixel stage: which textures go on which stages, how they are sampled and
// how the stages combine them. The eleven kinds live in one global list in creation order, made
// with the device (CreateAll) and destroyed with it (DestroyAll); materials keep pointers to
// them across device resets. Each may also hold up to four device pixel programs (variants 0-3)
// made by CompileShader; none of the eleven does. Main thread only.

#include "foundation/Symbol.h"

class ShaderParams;

namespace gfx {
class PixelShader;
}

class ZarnPixelShader {
public:
    static constexpr int kSlotCount = 4;

    // Releases the program slots and leaves the list.
    virtual ~ZarnPixelShader();
    ZarnPixelShader(const ZarnPixelShader&) = delete;
    ZarnPixelShader& operator=(const ZarnPixelShader&) = delete;

    // Called on every program when the list is built again after the device was re-created.
    virtual void Restore() {}
    // Textures, sampler states and texture-stage states for drawing the material in that pass;
    // states the recipe does not name keep their values.
    virtual void SetupStages(const ShaderParams& material, int pass) = 0;
    // The stage on which the caller binds the material's diffuse map.
    virtual int GetDiffuseStage() const { return 0; }

    // The program of that name; the empty name gives "Simple"; an unknown one null, with a line.
    static ZarnPixelShader* FindShader(const Symbol& name);
    // Makes the device program for the text in the slot (0-3): true when the slot holds one
    // after, and true without one when the adapter has no pixel programs.
    bool CompileShader(const char* text, int slot);
    // The eleven kinds in creation order when the list is empty, else Restore on each.
    static void CreateAll();
    // Lets go of every program's device programs (before the device is re-configured).
    static void ReleaseAllPrograms();
    // Destroys every program, first to last.
    static void DestroyAll();

    static ZarnPixelShader* GetFirst();
    ZarnPixelShader* GetNext() const { return mpNext; }
    static int GetCount();

    const Symbol& GetName() const { return mName; }
    bool HasProgram() const { return mbHasProgram; }
    // The device program of a slot, or null.
    gfx::PixelShader* GetProgram(int slot) const;

protected:
    explicit ZarnPixelShader(const char* name);

private:
    ZarnPixelShader* mpPrev = nullptr;
    ZarnPixelShader* mpNext = nullptr;
    Symbol mName;
    bool mbHasProgram = false;
    gfx::PixelShader* mPrograms[kSlotCount] = {};
};
