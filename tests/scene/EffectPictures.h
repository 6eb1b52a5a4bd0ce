#pragma once
// The effect path's side of the scene's picture tests: the engine's built-in effects (which the
// build compiles into its data) and the render item pool that the render list queues into, and
// the end of such a test.

#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectBuiltInFolder.h"
#include "render/lists/RenderList.h"
#include "render/mesh/D3DMesh.h"
#include "render/shaders/D3DShader.h"
#include "scene/Scene.h"

#include <SDL.h>

#include <string>

namespace scenetest {

inline void UseBuiltInEffects()
{
    ZarnEffectBuiltInFolder::Set(ZARN_ENGINE_DATA "/Effects");
    RenderItemPool::Init(64);
}

// The scenes, what the draws left in the process, the device, the effects and the window go.
inline void EndEffectPictures(SDL_Window* window)
{
    Scene::RemoveAll();
    RenderItemPool::FreeAll();
    // The draws made vertex declarations, which the program cache keeps past the device.
    D3DShader::ReleaseVertexDeclarations();
    RenderDevice::ReleaseDevice();
    ZarnEffect::DestroyAll();
    ZarnEffect::Shutdown();
    ZarnEffectBuiltInFolder::Set(std::string());
    if (window)
        SDL_DestroyWindow(window);
}

}  // namespace scenetest
