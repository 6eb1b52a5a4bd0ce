// Binding textures to the sampler stages, with the default texture standing in for a missing one.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"
#include "render/textures/ZarnTexture.h"

#include "foundation/ConsoleLine.h"

namespace RenderDevice {

using Detail::G;

namespace {

// Taken from the array itself, so the range checks and the clearing loop follow if its size
// changes.
constexpr unsigned kStages = unsigned(sizeof(Detail::Globals::mBoundTextures) / sizeof(gfx::Texture*));

// The stage must already be checked against kStages, since it indexes the array directly. The
// record is written before the device is asked, so GetBoundTexture tells what was last requested,
// even with no device or after a refusal.
void Bind(unsigned stage, gfx::Texture* texture)
{
    G().mBoundTextures[stage] = texture;
    gfx::Device* device = G().mpDevice.get();
    if (device == nullptr) {
        Detail::ReportNoDevice("SetTexture");
        return;
    }
    const gfx::Result result = device->SetTexture(stage, texture);
    if (result != gfx::Result::kOk)
        Detail::ReportRefused("SetTexture", stage, texture ? texture->GetId() : 0, uint32_t(result));
}

// Null when no default is set, in which case the stage is bound to nothing.
gfx::Texture* DefaultD3DTexture()
{
    return G().mpDefaultTexture ? G().mpDefaultTexture->GetD3DTexture() : nullptr;
}

} // namespace

// Goes through SetD3DTexture so that the stage check and the default texture apply here too, also
// when the texture has nothing to draw.
void SetTexture(unsigned stage, ZarnTexture* texture)
{
    SetD3DTexture(stage, texture ? texture->GetDrawnD3DTexture() : nullptr);
}

void SetD3DTexture(unsigned stage, gfx::Texture* texture)
{
    if (stage >= kStages) {
        ConsoleLine(0, "Render") << "SetTexture: there is no stage " << stage << ", nothing bound";
        return;
    }
    Bind(stage, texture ? texture : DefaultD3DTexture());
}

// Calls Bind directly because SetD3DTexture would put the default texture in place of null. The
// sign is tested before the cast, and a stage already recorded as empty costs no device call.
void ClearTexture(int stage)
{
    if (stage < 0 || unsigned(stage) >= kStages || G().mBoundTextures[stage] == nullptr)
        return;
    Bind(unsigned(stage), nullptr);
}

void ClearAllTextures()
{
    for (unsigned stage = 0; stage < kStages; ++stage)
        ClearTexture(int(stage));
}

gfx::Texture* GetBoundTexture(unsigned stage) { return stage < kStages ? G().mBoundTextures[stage] : nullptr; }

// Only the pointer is kept: whoever deletes the texture must reset this first, as
// ReleaseStaticResources does. Stages already bound keep what they have.
void SetDefaultTexture(ZarnTexture* texture) { G().mpDefaultTexture = texture; }
ZarnTexture* GetDefaultTexture() { return G().mpDefaultTexture; }

} // namespace RenderDevice
