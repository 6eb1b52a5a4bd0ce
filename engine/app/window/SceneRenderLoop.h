#pragma once
// The scene loops of the frame's drawing step: every visible scene in scene-list order, each in a
// device scene of its own, depth pre-pass and colour pass, then the primitives queued meanwhile;
// and the loops of the after-effect path around the after-effect targets. Each device and
// after-effect step is reported to the step probe just before it runs.

#include <cstdint>

namespace SceneRenderLoop {

// Target 0 holds the scene colour, target 6 the glow.
constexpr int32_t kSceneTarget = 0;
constexpr int32_t kGlowTarget = 6;

// RenderScenes' loop: every scene that is not hidden.
void RenderSceneList();
// RenderScenesWithAfterEffects' loops: the scenes with after effects through the targets and the
// passes, then those without, on top.
void RenderSceneListWithAfterEffects();

}  // namespace SceneRenderLoop
