#pragma once
// The deferred draw queue: while the new rendering system is on, render objects queue one item
// per thing to draw, and each pass of each scene flushes the queue once, sorted so that items of
// one effect, state word, parameter values and mesh stand together and cost as few state changes
// as possible. Items come from a pool and go back to it at the end of the flush.
//
// Main thread only.

#include "render/mesh/D3DMesh.h"
#include "resources/HandleBase.h"
#include "scene/RenderObjectInterface.h"

#include <cstddef>
#include <cstdint>

class ZarnEffectInstance;
class ZarnEffectParameterSet;
class ZarnVertexBuffer;

class RenderList {
public:
    // State-word flags.
    enum : uint8_t { kFlagZEnable = 0x01, kFlagZWrite = 0x02, kFlagMirrored = 0x04, kFlagNoCull = 0x08 };

    struct Item {
        // Unbound by the object itself when it is destroyed before the flush.
        RenderObjectReference mObject;
        // Null: the object draws the item itself.
        const ZarnEffectInstance* mpEffect = nullptr;
        ZarnEffectParameterSet* mpParameters = nullptr;
        // Keeps the mesh loaded until the flush.
        HandleLock<D3DMesh> mhMesh;
        D3DMesh::TriangleSet* mpTriangleSet = nullptr;
        ZarnVertexBuffer* mpStream5 = nullptr;
        ZarnVertexBuffer* mpStream0Override = nullptr;
        ZarnVertexBuffer* mpStream2Override = nullptr;
        uint8_t mZFunc = 0;
        uint8_t mBlendMode = 0;
        uint8_t mFlags = 0;
        uint8_t mZero = 0;

        // Pool bookkeeping: the guard word is set only while the item is free.
        uint32_t mGuard = 0;
        Item* mpNextFree = nullptr;
        // Where it stands in the queue; orders items the sort would otherwise find equivalent.
        uint32_t mQueuePosition = 0;

        uint32_t GetStateWord() const
        {
            return uint32_t(mZFunc) | uint32_t(mBlendMode) << 8 | uint32_t(mFlags) << 16 | uint32_t(mZero) << 24;
        }
        void Clear();
    };

    // A cleared item appended to the queue; the caller fills it.
    static Item* NewItem();
    // Draws and empties the queue for that pass number (1 keeps the queued order, 2 draws every
    // effect item with normal blending; self-drawing items get the number).
    static void Flush(int32_t pass);
    static bool ItemLess(const Item* a, const Item* b);
    static bool ItemNameLess(const Item* a, const Item* b);
    static void SetItemBuffers(const Item& item);
    static void DrawItem(const Item& item);

    // A render object's own pass (its default): with the new rendering system one self-drawing
    // item queued, otherwise its device calls at once.
    static void RenderObject(RenderObjectInterface& object, int32_t pass);
    // The object renders that pass; when it renders as the base does, asking to be drawn as
    // itself, it gets its own pass (RenderObject) there and then.
    static void RenderPass(RenderObjectInterface& object, int32_t pass);
    static size_t GetQueuedCount();
};

class RenderItemPool {
public:
    static constexpr uint32_t kGuardWord = 0x12345678u;
    static constexpr int kDefaultItemCount = 2000;

    // One block of that many items; a pool already made is kept.
    static void Init(int count);
    // Never null: an empty pool grows by another block.
    static RenderList::Item* Alloc();
    static void Free(RenderList::Item* item);
    // Releases every item still in use and frees the storage (process exit, tests).
    static void FreeAll();

    static int GetFreeCount();
    static int GetCapacity();
    static int GetHighWaterMark();
    static int GetBlockCount();
    // Every item of the pool, free or not, with a callback (tests check the guard words).
    template <class F>
    static void ForEachItem(F&& f);

private:
    static RenderList::Item* const* Blocks(int& count, int& perBlock);
};

template <class F>
void RenderItemPool::ForEachItem(F&& f)
{
    int count = 0;
    int perBlock = 0;
    RenderList::Item* const* blocks = Blocks(count, perBlock);
    for (int b = 0; b < count; ++b) {
        for (int i = 0; i < perBlock; ++i)
            f(blocks[b][i]);
    }
}
