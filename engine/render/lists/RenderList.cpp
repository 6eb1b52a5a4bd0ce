/*
 * Collects draw items in one queue and, at a flush, sorts them, splits them into runs of equal
 * effect and state word, and draws each run once per pass of its effect. NewItem takes an item
 * from a block pool with a free list threaded through the items, the caller fills it in, and Flush
 * draws it and hands it back. An item without an effect calls its object's Draw instead. Queue and
 * pool are shared by the static methods here, so an item pointer is good only until the next Flush
 * or FreeAll.
 */
#include "render/lists/RenderList.h"

#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffectInstance.h"
#include "render/effects/ZarnEffectParameterSet.h"
#include "render/effects/ZarnEffectSkinningInterface.h"
#include "render/effects/ZarnEffectSmallBinders.h"
#include "scene/RenderObjectInterface.h"

#include "foundation/ConsoleLine.h"

#include "gfx/States.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace RD = RenderDevice;

namespace {

struct Pool {
    std::vector<std::unique_ptr<RenderList::Item[]>> mBlocks;
    // The same blocks as mBlocks in the same order, as raw pointers, so that Blocks can hand out a
    // plain array.
    std::vector<RenderList::Item*> mBlockPointers;
    int mPerBlock = 0;
    RenderList::Item* mpFree = nullptr;
    int mFreeCount = 0;
    int mHighWater = 0;
};

Pool& ThePool()
{
    static Pool sPool;
    return sPool;
}

std::vector<RenderList::Item*>& TheQueue()
{
    static std::vector<RenderList::Item*> sQueue;
    return sQueue;
}

// Stands at the end of the queue during a flush so that the last group is closed like any other;
// its effect is a non-null value that is never used as an effect.
RenderList::Item& EndMarker()
{
    // The address of this private byte cannot equal that of a real effect, so the marker differs
    // from whatever group comes before it.
    static char sNotAnEffect;
    static RenderList::Item sMarker;
    sMarker.mpEffect = reinterpret_cast<const ZarnEffectInstance*>(&sNotAnEffect);
    return sMarker;
}

// The count has to equal mPerBlock, since InUse, GetCapacity and FreeAll work out sizes as blocks
// times mPerBlock.
void AddBlock(Pool& pool, int count)
{
    auto block = std::make_unique<RenderList::Item[]>(size_t(count));
    // Running backwards leaves item 0 on top of the free list, so a new block is handed out in
    // ascending order.
    for (int i = count - 1; i >= 0; --i) {
        RenderList::Item& item = block[size_t(i)];
        item.mGuard = RenderItemPool::kGuardWord;
        item.mpNextFree = pool.mpFree;
        pool.mpFree = &item;
    }
    pool.mFreeCount += count;
    pool.mBlockPointers.push_back(block.get());
    pool.mBlocks.push_back(std::move(block));
}

// One block of 2000 items with 1990 of them free gives 10 in use.
int InUse(const Pool& pool) { return int(pool.mBlocks.size()) * pool.mPerBlock - pool.mFreeCount; }

void ReleaseItem(RenderList::Item* item)
{
    // The object reference and the mesh lock go now, not when the item is next used; a free item
    // must not keep a mesh loaded. The remaining fields stay as they are until NewItem clears
    // them.
    item->mObject.Bind(nullptr);
    item->mhMesh.Detach();
    RenderItemPool::Free(item);
}

} // namespace

// Resets what the caller fills in. The guard word, the free link and the queue position are left
// alone, because the pool and NewItem manage those.
void RenderList::Item::Clear()
{
    mObject.Bind(nullptr);
    mpEffect = nullptr;
    mpParameters = nullptr;
    mhMesh.Detach();
    mpTriangleSet = nullptr;
    mpStream5 = nullptr;
    mpStream0Override = nullptr;
    mpStream2Override = nullptr;
    mZFunc = mBlendMode = mFlags = mZero = 0;
}

// ---- Pool ----

void RenderItemPool::Init(int count)
{
    Pool& pool = ThePool();
    if (!pool.mBlocks.empty())
        return;
    // A count of zero or less falls back to the default of 2000. Later growth adds blocks of this
    // same size.
    pool.mPerBlock = count > 0 ? count : kDefaultItemCount;
    AddBlock(pool, pool.mPerBlock);
}

RenderList::Item* RenderItemPool::Alloc()
{
    Pool& pool = ThePool();
    if (pool.mBlocks.empty())
        Init(kDefaultItemCount);
    if (pool.mpFree == nullptr) {
        // More items queued between two flushes than the pool holds: grow rather than run dry.
        ConsoleLine(0, "Render") << "The render item pool grows past " << InUse(pool) << " items";
        AddBlock(pool, pool.mPerBlock);
    }
    // The item comes off the top of the free list with its old contents; NewItem does the
    // clearing. A guard word of 0 marks it as in use, which is what lets Free accept it later.
    RenderList::Item* item = pool.mpFree;
    pool.mpFree = item->mpNextFree;
    item->mpNextFree = nullptr;
    item->mGuard = 0;
    --pool.mFreeCount;
    // Measured after the free count has dropped, so the item being handed out is included.
    pool.mHighWater = std::max(pool.mHighWater, InUse(pool));
    return item;
}

void RenderItemPool::Free(RenderList::Item* item)
{
    // The guard word makes a second Free of the same item do nothing; without this check the item
    // would be linked in twice and later handed out to two callers.
    if (item == nullptr || item->mGuard == kGuardWord)
        return;
    Pool& pool = ThePool();
    item->mGuard = kGuardWord;
    item->mpNextFree = pool.mpFree;
    pool.mpFree = item;
    ++pool.mFreeCount;
}

void RenderItemPool::FreeAll()
{
    Pool& pool = ThePool();
    // The queue points into the blocks about to be destroyed, so it is emptied first.
    TheQueue().clear();
    for (RenderList::Item* block : pool.mBlockPointers) {
        for (int i = 0; i < pool.mPerBlock; ++i) {
            if (block[i].mGuard != kGuardWord)
                ReleaseItem(&block[i]);
        }
    }
    // Assigning an empty pool frees the blocks and resets every counter; the next Alloc starts
    // over with a default-sized block.
    pool = Pool();
}

int RenderItemPool::GetFreeCount() { return ThePool().mFreeCount; }
int RenderItemPool::GetCapacity() { return int(ThePool().mBlocks.size()) * ThePool().mPerBlock; }
int RenderItemPool::GetHighWaterMark() { return ThePool().mHighWater; }
int RenderItemPool::GetBlockCount() { return int(ThePool().mBlocks.size()); }

// The returned array is valid only until the pool grows or is freed, as adding a block may move
// the vector's storage.
RenderList::Item* const* RenderItemPool::Blocks(int& count, int& perBlock)
{
    Pool& pool = ThePool();
    count = int(pool.mBlockPointers.size());
    perBlock = pool.mPerBlock;
    return pool.mBlockPointers.data();
}

// ---- Queue ----

RenderList::Item* RenderList::NewItem()
{
    Item* item = RenderItemPool::Alloc();
    item->Clear();
    std::vector<Item*>& queue = TheQueue();
    // Taken before the push, so the first item of a queue gets position 0.
    item->mQueuePosition = uint32_t(queue.size());
    queue.push_back(item);
    return item;
}

void RenderList::RenderObject(RenderObjectInterface& object, int32_t pass)
{
    // The queued item keeps a null effect, which is what makes Flush call Draw. The pass given
    // here is not stored: a queued object receives the number passed to Flush.
    if (RenderDevice::UseNewRenderingSystem())
        NewItem()->mObject.Bind(&object);
    else
        object.Draw(pass);
}

void RenderList::RenderPass(RenderObjectInterface& object, int32_t pass)
{
    object.Render(pass);
    if (object.TakeSelfDrawRequest())
        RenderObject(object, pass);
}

size_t RenderList::GetQueuedCount() { return TheQueue().size(); }

bool RenderList::ItemNameLess(const Item* a, const Item* b)
{
    const String& nameA = a->mhMesh.GetObjectName();
    const String& nameB = b->mhMesh.GetObjectName();
    // Compares the shared prefix byte by byte and lets the shorter name win a tie, so "box" comes
    // before "box2". Case matters.
    const uint32_t common = std::min(nameA.Length(), nameB.Length());
    const int order = common == 0 ? 0 : std::memcmp(nameA.c_str(), nameB.c_str(), common);
    if (order != 0)
        return order < 0;
    return nameA.Length() < nameB.Length();
}

// The layer decides first, then self-drawing before effect items, then effect, state word,
// parameter checksums and mesh name. An item whose object is gone counts as layer 0.
bool RenderList::ItemLess(const Item* a, const Item* b)
{
    const RenderObjectInterface* objectA = a->mObject.Get();
    const RenderObjectInterface* objectB = b->mObject.Get();
    const int32_t layerA = objectA != nullptr ? objectA->mRenderLayer : 0;
    const int32_t layerB = objectB != nullptr ? objectB->mRenderLayer : 0;
    if (layerA != layerB)
        return layerA < layerB;
    // Self-drawing items keep their queued order ahead of the effect items of their layer, so
    // that the order stays strict and weak.
    if (a->mpEffect == nullptr || b->mpEffect == nullptr) {
        if (a->mpEffect != nullptr)
            return false;
        if (b->mpEffect != nullptr)
            return true;
        return a->mQueuePosition < b->mQueuePosition;
    }
    // std::less gives a total order even for pointers to unrelated objects, which a bare < does
    // not promise.
    if (a->mpEffect != b->mpEffect)
        return std::less<const ZarnEffectInstance*>()(a->mpEffect, b->mpEffect);
    // The flags sit above the blend mode and the depth function in the word, so items sort by
    // flags first. Depth function 4, blend mode 2 and flags 3 make 0x00030204.
    if (a->GetStateWord() != b->GetStateWord())
        return a->GetStateWord() < b->GetStateWord();
    if (a->mpParameters != b->mpParameters) {
        for (int kind = 0; kind <= 5; ++kind) {
            // Different parameter sets with equal checksums tie here, so items with the same
            // values stand together whichever set holds them. A missing set counts as 0 for each
            // kind.
            const uint32_t sumA = a->mpParameters != nullptr ? a->mpParameters->GetChecksum(kind) : 0;
            const uint32_t sumB = b->mpParameters != nullptr ? b->mpParameters->GetChecksum(kind) : 0;
            if (sumA != sumB)
                return sumA < sumB;
        }
    }
    return ItemNameLess(a, b);
}

// Mesh slots and device streams are numbered differently: slot 1 feeds stream 2, slot 5 stream 1,
// slot 6 stream 9 and slot 9 stream 7. Overrides replace slots 0 and 1. Stream 5 belongs to the
// item and is bound by Flush.
void RenderList::SetItemBuffers(const Item& item)
{
    const D3DMesh* mesh = item.mhMesh.GetObject();
    if (mesh == nullptr)
        return;
    RD::SetIndices(mesh->GetIndexBuffer());
    RD::SetStreamSource(0, item.mpStream0Override != nullptr ? item.mpStream0Override : mesh->GetVertexBuffer(0));
    RD::SetStreamSource(2, item.mpStream2Override != nullptr ? item.mpStream2Override : mesh->GetVertexBuffer(1));
    if (ZarnVertexBuffer* uv0 = mesh->GetVertexBuffer(5))
        RD::SetStreamSource(1, uv0);
    // Stream 9 falls back to slot 5 when the mesh has no slot 6, so both streams then read the
    // same buffer.
    if (ZarnVertexBuffer* uv1 = mesh->GetVertexBuffer(6))
        RD::SetStreamSource(9, uv1);
    else if (ZarnVertexBuffer* uv0 = mesh->GetVertexBuffer(5))
        RD::SetStreamSource(9, uv0);
    if (ZarnVertexBuffer* tangents = mesh->GetVertexBuffer(9))
        RD::SetStreamSource(7, tangents);
    if (mesh->mbDeformable) {
        RD::SetStreamSource(3, mesh->GetVertexBuffer(3));
        RD::SetStreamSource(4, mesh->GetVertexBuffer(4));
    }
}

void RenderList::DrawItem(const Item& item)
{
    const D3DMesh::TriangleSet* set = item.mpTriangleSet;
    if (set == nullptr)
        return;
    // The file gives these counts; a range upside down draws nothing rather than a huge count.
    if (set->mMinVertIndex < 0 || set->mMaxVertIndex < set->mMinVertIndex) {
        ConsoleLine(0, "Render") << "A triangle set with vertex range " << set->mMinVertIndex << " to "
                                 << set->mMaxVertIndex << " was not drawn";
        return;
    }
    const unsigned minIndex = unsigned(set->mMinVertIndex);
    // Both ends are included: vertices 10 to 19 make 10.
    const unsigned vertexCount = unsigned(set->mMaxVertIndex - set->mMinVertIndex + 1);
    if (set->mNumPrimitives > 0 && set->mStartIndex >= 0)
        RD::DrawIndexedPrimitive(gfx::PrimitiveType::kTriangleList, minIndex, vertexCount, unsigned(set->mStartIndex),
                                 unsigned(set->mNumPrimitives));
    // Each entry is the first index of a strip and the next entry is its end, so n entries
    // describe n - 1 strips. With 0, 5, 9 the first strip has 5 indices and 3 triangles, the
    // second 4 indices and 2 triangles. A strip of fewer than 3 indices is skipped.
    const auto& strips = set->mTriStrips;
    for (int i = 0; i + 1 < strips.GetSize(); ++i) {
        const int start = strips[i];
        const int next = strips[i + 1];
        if (next - start - 2 > 0)
            RD::DrawIndexedPrimitive(gfx::PrimitiveType::kTriangleStrip, minIndex, vertexCount, unsigned(start),
                                     unsigned(next - start - 2));
    }
}

void RenderList::Flush(int32_t pass)
{
    std::vector<Item*>& queue = TheQueue();
    if (queue.empty())
        return;
    // Blended draws depend on what is already behind them, so the alpha pass keeps the order in
    // which items were queued.
    if (pass != eObjectPassAlpha)
        std::sort(queue.begin(), queue.end(), &RenderList::ItemLess);

    Item* const marker = &EndMarker();
    queue.push_back(marker);
    RD::SetBlendMode(RD::kBlendNormal);

    const ZarnEffectInstance* effect = nullptr;
    // No cleared and filled item has this word while its mZero byte stays 0, so the first item
    // opens a group.
    uint32_t stateWord = 0xFFFFFFFFu;
    ZarnVertexBuffer* stream5 = nullptr;
    bool stream5Known = false;
    unsigned passIndex = 0;
    unsigned passCount = 0;
    size_t groupStart = 0;
    bool passPending = false;

    for (size_t i = 0; i < queue.size(); ++i) {
        Item* item = queue[i];
        if (item->mpEffect != effect || item->GetStateWord() != stateWord) {
            bool repeatGroup = false;
            if (effect != nullptr) {
                // A group ends where the effect or the state word changes. With a two-pass effect
                // on items 3 to 5, reaching item 6 ends pass 0 and jumps back to 3; reaching it
                // again ends pass 1 and closes the effect.
                effect->EndPass();
                ++passIndex;
                if (passIndex < passCount) {
                    // The whole group again in the next pass.
                    i = groupStart;
                    item = queue[i];
                    passPending = true;
                    repeatGroup = true;
                } else {
                    effect->End();
                    // Undoes the alpha mask that the group's start may have set, so that it does
                    // not leak into the next group.
                    RD::SetRenderState(gfx::RenderState::kColorWriteEnable, gfx::ColorWrite::kAll);
                }
            }
            if (!repeatGroup) {
                if (item == marker)
                    break;
                if (item->mpEffect != nullptr) {
                    // Disabled culling takes precedence over mirroring. Mirroring reverses the
                    // winding of the triangles, so the opposite side is culled.
                    const uint32_t cull = (item->mFlags & kFlagNoCull) != 0     ? uint32_t(gfx::Cull::kNone)
                                          : (item->mFlags & kFlagMirrored) != 0 ? uint32_t(gfx::Cull::kCCW)
                                                                                : uint32_t(gfx::Cull::kCW);
                    RD::SetRenderState(gfx::RenderState::kZEnable, (item->mFlags & kFlagZEnable) != 0);
                    RD::SetRenderState(gfx::RenderState::kZWriteEnable, (item->mFlags & kFlagZWrite) != 0);
                    RD::SetZFunc(item->mZFunc);
                    RD::SetRenderState(gfx::RenderState::kCullMode, cull);
                    RD::SetBlendMode(pass == eObjectPassGlow ? int(RD::kBlendNormal) : int(item->mBlendMode));
                    // While the scene picture keeps focus in its alpha, what blends leaves it.
                    if (ZarnEffectAfterEffectInterface::GetFocusCamera() != nullptr && pass != eObjectPassGlow &&
                        !ZarnEffectAfterEffectInterface::ReplacesAlpha(item->mBlendMode))
                        RD::SetRenderState(gfx::RenderState::kColorWriteEnable,
                                           gfx::ColorWrite::kAll & ~gfx::ColorWrite::kAlpha);
                    groupStart = i;
                    passIndex = 0;
                    stream5Known = false;
                    // Begin returns the number of passes. BeginPass waits until the first item's
                    // parameters have been set further down.
                    passCount = item->mpEffect->Begin(nullptr, String());
                    passPending = true;
                }
                effect = item->mpEffect;
                stateWord = item->GetStateWord();
            }
        }
        if (item->mpEffect == nullptr) {
            RD::SetPixelShader(nullptr, 0);
            RD::SetVertexShader(nullptr);
            if (RenderObjectInterface* object = item->mObject.Get())
                object->Draw(pass);
            RD::SetPixelShader(nullptr, 0);
            RD::SetVertexShader(nullptr);
            // The object's own device calls bypass what this loop tracks, so the remembered state
            // and stream 5 are dropped and set anew for the next item.
            stateWord = 0xFFFFFFFFu;
            stream5Known = false;
            continue;
        }
        // Resolving the handle marks the mesh used this frame and loads it when a load is due.
        const D3DMesh* mesh = item->mhMesh.GetObject();
        if (mesh != nullptr)
            SetItemBuffers(*item);
        if (!stream5Known || item->mpStream5 != stream5) {
            RD::SetStreamSource(5, item->mpStream5);
            stream5 = item->mpStream5;
            stream5Known = true;
        }
        // The first item of a pass sets its values before BeginPass, which takes them along. Later
        // items change values inside an open pass, so they need CommitChanges, and only when
        // something was uploaded.
        const bool uploaded = item->mpParameters != nullptr && item->mpEffect->SetParameters(*item->mpParameters);
        if (passPending) {
            item->mpEffect->BeginPass(passIndex);
            passPending = false;
        } else if (uploaded) {
            item->mpEffect->CommitChanges();
        }
        // An item whose mesh is gone keeps the pass protocol but draws nothing with stale buffers.
        if (mesh != nullptr)
            DrawItem(*item);
    }

    // The marker is a static, not a pool item; it must leave the queue before the loop below, or
    // Free would link it into the pool.
    queue.pop_back();
    for (Item* item : queue)
        ReleaseItem(item);
    queue.clear();

    ZarnEffectSkinningInterface::ReleasePalettes();
    RD::SetZFunc(3);
    RD::SetPixelShader(nullptr, 0);
    RD::SetVertexShader(nullptr);
    // Covers the streams bound above, so none of them still refers to a mesh buffer after the
    // items have let go of their meshes.
    for (unsigned stream = 0; stream <= 9; ++stream)
        RD::SetStreamSource(stream, nullptr);
}
