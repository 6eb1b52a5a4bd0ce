#pragma once
// The nine numbered render-target slots that carry pictures between the passes of the after
// effects, the pool of render-target textures they draw into (reused by size from pass to pass
// and frame to frame), and a holder for a depth-stencil surface of its own.
//
// A slot owns its base target while in use, and a second one while an effect of several passes
// writes it: the passes then alternate between the two, each reading what the one before wrote
// (the previous target), so that the last pass always writes the base target. Main thread only.

#include "foundation/Color.h"
#include "render/textures/ZarnTexture.h"

#include <cstddef>
#include <cstdint>

class ZarnEffectInstance;

// A render-target texture of the pool and whether a slot holds it now.
class PooledRenderTarget {
public:
    ZarnTexture mTexture;
    bool mbInUse = false;

    // Back to the pool; false when it was not in use.
    bool Release();
};

namespace RenderTargetPool {
// The first free target of exactly that size, else a new one; null, with a console line, when
// the device cannot make its texture (such a target is never handed out).
PooledRenderTarget* Acquire(uint32_t width, uint32_t height);
// Destroys every target's texture and empties the pool.
void DestroyAll();
size_t GetCount();
// How many textures the pool has made since the process started (for the benchmarks).
size_t GetTexturesCreated();
} // namespace RenderTargetPool

struct RenderTargetSlot {
    static constexpr int kSlotCount = 9;
    // Not a slot: the binding index of a multi-pass effect's previous pass.
    static constexpr int kPreviousPassIndex = 10;

    int mSlot = 0;
    PooledRenderTarget* mpBase = nullptr;
    PooledRenderTarget* mpSecond = nullptr;
    PooledRenderTarget* mpCurrent = nullptr;
    PooledRenderTarget* mpPrevious = nullptr;
    uint8_t mbValid = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;

    // The record of a slot number, made empty for a number not seen before.
    static RenderTargetSlot* Get(int slot);
    // Acquires the base target when the slot has none; false when none can be had.
    static bool EnsureTarget(int slot);
    // The target the next pass writes: the current one while a second is held, else the base.
    static PooledRenderTarget* CurrentTexture(int slot);
    // The target just written becomes the previous one and the other the current; false (and
    // nothing changes) without a second target.
    static bool Swap(int slot);
    // Sets the slot up for passes passes: a fresh second target, and the first pass writing the
    // base target for an odd count, the second for an even one.
    static void PrepareMultiPass(int slot, unsigned passes);
    static void ReleaseSecond(int slot);
    // The size of a slot for a back buffer of width x height: the full size for 0 and 5 to 8,
    // squares halving from slot 1 to 4.
    static void GetSlotSize(int slot, int width, int height, uint32_t& slotWidth, uint32_t& slotHeight);
};

// Makes the records of slots 0 to 8 with their sizes for the current back buffer.
void InitRenderTargetSlots();
// Every slot's targets back to the pool, then the pool's textures destroyed.
void DestroyRenderTargets();
// Every slot but 0 and 6 gives its targets back and is no longer valid, but for the slots whose
// bit is set in keep.
void ReleaseIntermediateSlots(unsigned keep = 0);
// Every slot gives its targets back.
void ReleaseAllSlots();
// Makes the slot's current texture the render target, detaching the depth-stencil surface when
// asked and clearing to the device's clear colour or the given one; with an effect, hands it the
// size of a texel ("sDeltaU", "sDeltaV"). False, with a console line, when no target can be had.
// clear false skips the fill, for a caller whose draw covers every texel of the target.
bool BeginRenderTargetSlot(int slot, ZarnEffectInstance* effect, bool detachDepth, bool useDeviceColour,
                           const Color& colour, bool clear = true);
// The back buffer copied into the slot's current texture.
void CopyBackBufferToSlot(int slot);

// A depth-stencil surface of the after effects' own (none of their paths uses one today).
struct DepthStencilSurface {
    uint32_t mSurface = 0; // the device's handle; first, as RenderDevice::SetDepthStencil reads it

    // A width x height D24S8 surface; null when the device cannot make it.
    static DepthStencilSurface* Create(uint32_t width, uint32_t height);
    // Lets the surface go and frees the holder.
    void Release();
};
