#pragma once
// The after effects' process-wide state as each after-effect test starts and leaves it: slots
// sized for the device, no dimming; then no queue, trees, targets, definitions or effects.

#include "render/aftereffects/FullScreenEffect.h"
#include "render/aftereffects/RenderTargetSlot.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectInstance.h"

#include <memory>
#include <vector>

// A device's creation files the engine's own effects and after effects; a test that brings its
// own starts without them.
inline void ForgetTheDevicesEffects()
{
    DestroyAfterEffects();
    ZarnEffect::DestroyAll();
}

inline void StartAfterEffectsState()
{
    InitRenderTargetSlots();
    SetSelectDimAmount(0.0f);
}

// The library's records go, and with them every effect the test made.
inline void EndAfterEffectsState(std::vector<std::unique_ptr<ZarnEffectInstance>>& instances)
{
    ClearAfterEffectQueue();
    DestroyAfterEffects();
    ZarnEffect::DestroyAll();
    instances.clear();
}
