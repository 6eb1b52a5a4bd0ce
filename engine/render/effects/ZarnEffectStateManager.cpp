// The effect state manager over the renderer's state layer.

#include "render/effects/ZarnEffectStateManager.h"

#include "render/device/RenderDevice.h"

#include <cstring>

namespace {

// Set by Get and cleared by the destructor, so after the last reference goes, the next Get makes a
// fresh instance instead of returning a dead pointer.
ZarnEffectStateManager* spInstance = nullptr;

} // namespace

const ZarnEffectStateManager::InterfaceId ZarnEffectStateManager::kUnknownInterface = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const ZarnEffectStateManager::InterfaceId ZarnEffectStateManager::kStateManagerInterface = {
    0x79AAB587, 0x6DBC, 0x4FA7, {0x82, 0xDE, 0x37, 0xFA, 0x17, 0x81, 0xC5, 0xCE}};

bool ZarnEffectStateManager::InterfaceId::operator==(const InterfaceId& other) const
{
    // The last part is a plain byte array without padding, so comparing its raw bytes is exact.
    return mData1 == other.mData1 && mData2 == other.mData2 && mData3 == other.mData3 &&
           std::memcmp(mData4, other.mData4, sizeof mData4) == 0;
}

ZarnEffectStateManager* ZarnEffectStateManager::Get()
{
    if (spInstance == nullptr)
        spInstance = new ZarnEffectStateManager();
    return spInstance;
}

void ZarnEffectStateManager::Shutdown()
{
    // This drops one reference only. While others hold theirs, the instance lives on and Get keeps
    // returning it.
    if (spInstance)
        spInstance->Release();
}

ZarnEffectStateManager::~ZarnEffectStateManager()
{
    if (spInstance == this)
        spInstance = nullptr;
}

// A successful query adds a reference that the caller must give back with Release. An unknown id
// sets the output to null and leaves the count alone.
int32_t ZarnEffectStateManager::QueryInterface(const InterfaceId& id, void** object)
{
    if (object == nullptr)
        return kNoInterface;
    if (id == kUnknownInterface || id == kStateManagerInterface) {
        *object = this;
        AddRef();
        return kOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32_t ZarnEffectStateManager::AddRef()
{
    return ++mRefCount;
}

uint32_t ZarnEffectStateManager::Release()
{
    // The new count is kept in a local because mRefCount is gone once the object has deleted
    // itself.
    const uint32_t left = --mRefCount;
    if (left == 0)
        delete this;
    return left;
}

int32_t ZarnEffectStateManager::SetRenderState(gfx::RenderState state, uint32_t value)
{
    // Going through RenderDevice instead of the raw device keeps its record of the current state
    // in step.
    RenderDevice::SetRenderState(state, value);
    return kOk;
}

int32_t ZarnEffectStateManager::SetTexture(uint32_t stage, gfx::Texture* texture)
{
    RenderDevice::SetD3DTexture(stage, texture);
    return kOk;
}

int32_t ZarnEffectStateManager::SetTextureStageState(uint32_t stage, gfx::TextureStageState state, uint32_t value)
{
    RenderDevice::SetTextureStageState(stage, state, value);
    return kOk;
}

int32_t ZarnEffectStateManager::SetSamplerState(uint32_t sampler, gfx::SamplerState state, uint32_t value)
{
    RenderDevice::SetSamplerState(sampler, state, value);
    return kOk;
}

int32_t ZarnEffectStateManager::SetFVF(uint32_t fvf)
{
    RenderDevice::SetFVF(fvf);
    return kOk;
}
