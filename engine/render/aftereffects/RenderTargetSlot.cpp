/*
 * Lends render targets from a pool, matched by exact size, to numbered slots and points the device
 * at them. InitRenderTargetSlots must size the records first, because a slot's targets are
 * acquired at its recorded size. For several passes, PrepareMultiPass picks the starting target,
 * BeginRenderTargetSlot makes the current one the render target and Swap turns it over between
 * passes. Giving a target back just clears its in-use flag; the texture lives on until
 * DestroyRenderTargets.
 */
#include "render/aftereffects/RenderTargetSlot.h"

#include "foundation/ConsoleLine.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectInstance.h"

#include <algorithm>
#include <list>
#include <map>
#include <memory>

namespace {

// A std::list keeps every target where it was made, so slots can point at them.
std::list<std::unique_ptr<PooledRenderTarget>>& Pool()
{
    static std::list<std::unique_ptr<PooledRenderTarget>> sPool;
    return sPool;
}

size_t sTexturesCreated = 0;

std::map<int, RenderTargetSlot>& Slots()
{
    static std::map<int, RenderTargetSlot> sSlots;
    return sSlots;
}

RenderTargetSlot* FindSlot(int slot)
{
    auto it = Slots().find(slot);
    return it != Slots().end() ? &it->second : nullptr;
}

// Nulls the caller's own pointer as well, so a slot cannot later give back a target the pool has
// since lent to another slot.
void GiveBack(PooledRenderTarget*& target)
{
    if (target != nullptr)
        target->Release();
    target = nullptr;
}

// Current and previous may point at the second target, so they are cleared with it. The base
// stays, and with it the picture of the last pass.
void ReleaseSecondOf(RenderTargetSlot& slot)
{
    GiveBack(slot.mpSecond);
    slot.mpCurrent = nullptr;
    slot.mpPrevious = nullptr;
}

// Everything the slot holds goes back, the second target with the base one, so that a frame
// that stopped half way through a multi-pass effect leaves no target marked in use.
void ReleaseSlotTargets(RenderTargetSlot& slot)
{
    ReleaseSecondOf(slot);
    GiveBack(slot.mpBase);
}

} // namespace

bool PooledRenderTarget::Release()
{
    if (!mbInUse)
        return false;
    mbInUse = false;
    return true;
}

namespace RenderTargetPool {

// A reused target still holds its former user's picture, since giving it back touches only the
// flag: the next user must clear it or draw over every texel.
PooledRenderTarget* Acquire(uint32_t width, uint32_t height)
{
    for (const auto& entry : Pool()) {
        if (!entry->mbInUse && entry->mTexture.mWidth == width && entry->mTexture.mHeight == height) {
            entry->mbInUse = true;
            return entry.get();
        }
    }
    auto target = std::make_unique<PooledRenderTarget>();
    target->mTexture.CreateRenderTarget(width, height, true);
    if (target->mTexture.GetD3DTexture() == nullptr) {
        ConsoleLine(0, "Render") << "RenderTargetPool: no render target of " << width << "x" << height
                                 << " can be made";
        return nullptr;
    }
    ++sTexturesCreated;
    target->mbInUse = true;
    Pool().push_back(std::move(target));
    return Pool().back().get();
}

// Slots hold plain pointers into the pool, so they must have let go before this runs;
// DestroyRenderTargets keeps that order.
void DestroyAll()
{
    for (const auto& entry : Pool())
        entry->mTexture.Release();
    Pool().clear();
}

size_t GetCount() { return Pool().size(); }

size_t GetTexturesCreated() { return sTexturesCreated; }

} // namespace RenderTargetPool

RenderTargetSlot* RenderTargetSlot::Get(int slot)
{
    RenderTargetSlot& record = Slots()[slot];
    record.mSlot = slot;
    return &record;
}

bool RenderTargetSlot::EnsureTarget(int slot)
{
    RenderTargetSlot& s = *Get(slot);
    if (s.mpBase == nullptr) {
        s.mpBase = RenderTargetPool::Acquire(s.mWidth, s.mHeight);
        if (s.mpBase == nullptr)
            return false;
        // Prepared for an odd number of passes before the base existed: the first pass still
        // writes the base target.
        if (s.mpSecond != nullptr && s.mpCurrent == nullptr)
            s.mpCurrent = s.mpBase;
    }
    return true;
}

PooledRenderTarget* RenderTargetSlot::CurrentTexture(int slot)
{
    const RenderTargetSlot* s = FindSlot(slot);
    if (s == nullptr)
        return nullptr;
    return s->mpSecond != nullptr ? s->mpCurrent : s->mpBase;
}

bool RenderTargetSlot::Swap(int slot)
{
    RenderTargetSlot* s = FindSlot(slot);
    if (s == nullptr || s->mpSecond == nullptr)
        return false;
    // Previous is taken before current changes. Over three passes current runs base, second, base,
    // while previous runs null, base, second.
    s->mpPrevious = s->mpCurrent;
    s->mpCurrent = s->mpCurrent == s->mpSecond ? s->mpBase : s->mpSecond;
    return true;
}

void RenderTargetSlot::PrepareMultiPass(int slot, unsigned passes)
{
    RenderTargetSlot& s = *Get(slot);
    // The old second target goes back first, so that the Acquire below can hand the same one out
    // again.
    ReleaseSecondOf(s);
    s.mpSecond = RenderTargetPool::Acquire(s.mWidth, s.mHeight);
    // One Swap between passes must end on the base, so two passes run second, base. A base not yet
    // acquired leaves current null for an odd count until EnsureTarget fills it in.
    s.mpCurrent = (passes & 1) != 0 ? s.mpBase : s.mpSecond;
}

void RenderTargetSlot::ReleaseSecond(int slot)
{
    if (RenderTargetSlot* s = FindSlot(slot))
        ReleaseSecondOf(*s);
}

void RenderTargetSlot::GetSlotSize(int slot, int width, int height, uint32_t& slotWidth, uint32_t& slotHeight)
{
    // Zero or negative screen sides become 0 here and never reach the division by height.
    if (slot < 1 || slot > 4 || width <= 0 || height <= 0) {
        slotWidth = uint32_t(width > 0 ? width : 0);
        slotHeight = uint32_t(height > 0 ? height : 0);
        return;
    }
    // For 1024 x 768 the quarter is 256, so the base is 256; times the aspect of 1.333, slot 1 is
    // 341 on both sides. Slots 2 to 4 halve that with the remainder dropped: 170, 85, 42.
    const int quarter = std::max(width, height) / 4;
    const int base = quarter <= 128 ? 128 : quarter <= 256 ? 256 : 512;
    const float aspect = float(width) / float(height);
    uint32_t size = uint32_t(float(base) * aspect);
    for (int level = 1; level < slot; ++level)
        size /= 2;
    slotWidth = slotHeight = size;
}

void InitRenderTargetSlots()
{
    int width = 0, height = 0;
    RenderDevice::GetScreenSize(width, height);
    for (int slot = 0; slot < RenderTargetSlot::kSlotCount; ++slot) {
        RenderTargetSlot& s = *RenderTargetSlot::Get(slot);
        // The record is overwritten without giving anything back, so the slots must be empty by
        // now; a target still held would stay marked in use and could not be lent again.
        s = RenderTargetSlot();
        s.mSlot = slot;
        RenderTargetSlot::GetSlotSize(slot, width, height, s.mWidth, s.mHeight);
    }
}

void DestroyRenderTargets()
{
    ReleaseAllSlots();
    RenderTargetPool::DestroyAll();
}

void ReleaseIntermediateSlots(unsigned keep)
{
    for (auto& [number, slot] : Slots()) {
        // The range test comes first because shifting by a negative number or by 32 and more is
        // undefined. A keep of 8 spares slot 3.
        const bool kept = number >= 0 && number < 32 && (keep & (1u << number)) != 0;
        if (number == 0 || number == 6 || kept || RenderTargetSlot::CurrentTexture(number) == nullptr)
            continue;
        ReleaseSlotTargets(slot);
        slot.mbValid = 0;
    }
}

void ReleaseAllSlots()
{
    for (auto& [number, slot] : Slots()) {
        if (RenderTargetSlot::CurrentTexture(number) != nullptr || slot.mpBase != nullptr)
            ReleaseSlotTargets(slot);
    }
}

bool BeginRenderTargetSlot(int slot, ZarnEffectInstance* effect, bool detachDepth, bool useDeviceColour,
                           const Color& colour, bool clear)
{
    if (!RenderTargetSlot::EnsureTarget(slot)) {
        ConsoleLine(0, "Render") << "After effects: slot " << slot << " has no render target";
        return false;
    }
    PooledRenderTarget* target = RenderTargetSlot::CurrentTexture(slot);
    if (target == nullptr) {
        ConsoleLine(0, "Render") << "After effects: slot " << slot << " has no second render target";
        return false;
    }
    const Color& fill = useDeviceColour ? RenderDevice::GetBackgroundColor() : colour;
    if (RenderDevice::SetRenderTargetTexture(&target->mTexture, detachDepth, clear, fill, 0) != 0)
        return false;
    ZarnEffect* fx = effect != nullptr ? effect->GetEffect() : nullptr;
    if (fx == nullptr)
        return true;
    const RenderTargetSlot& s = *RenderTargetSlot::Get(slot);
    const ZarnTexture& base = s.mpBase->mTexture;
    // Slot 0 has the screen's shape, so each axis gets its own step: 1/1280 and 1/720 for a 1280 x
    // 720 screen. Slots 1 to 4 are square and the width serves both; other slots leave the
    // effect's values as they were.
    if (slot == 0) {
        fx->SetFloatParameter(kParamDeltaU, 1.0f / float(base.mWidth));
        fx->SetFloatParameter(kParamDeltaV, 1.0f / float(base.mHeight));
    } else if (slot >= 1 && slot <= 4) {
        fx->SetFloatParameter(kParamDeltaU, 1.0f / float(base.mWidth));
        fx->SetFloatParameter(kParamDeltaV, 1.0f / float(base.mWidth));
    }
    return true;
}

void CopyBackBufferToSlot(int slot)
{
    if (!RenderTargetSlot::EnsureTarget(slot))
        return;
    if (PooledRenderTarget* target = RenderTargetSlot::CurrentTexture(slot))
        RenderDevice::CopyBackBufferToTexture(&target->mTexture);
}

DepthStencilSurface* DepthStencilSurface::Create(uint32_t width, uint32_t height)
{
    gfx::Device* device = RenderDevice::GetDevice();
    uint32_t surface = 0;
    if (device == nullptr || device->CreateDepthStencilSurface(width, height, gfx::Format::kD24S8, surface) !=
                                 gfx::Result::kOk)
        return nullptr;
    auto* holder = new DepthStencilSurface();
    holder->mSurface = surface;
    return holder;
}

void DepthStencilSurface::Release()
{
    // Handle 0 means no surface. Without a device the handle is just dropped, but the holder is
    // still freed, so it must come from new, as Create makes it.
    if (gfx::Device* device = RenderDevice::GetDevice(); device != nullptr && mSurface != 0)
        device->ReleaseSurface(mSurface);
    delete this;
}
