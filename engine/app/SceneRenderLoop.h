#pragma once
// The scene loops of the frame's drawing step: every visible scene in scene-list order, each in a
// device scene of its own, depth pre-pass and colour pass, then the primitives queued meanwhile;
// and the loops of the after-effect path around the after-effect targets. The after effects are
// the effect system's, which the engine's install path connects to the entries below.

#include <cstdint>
#include "foundation/Seam.h"

class Scene;
struct Color;

struct AfterEffectsSeams {
    Seam<void(Scene& scene)> QueueSceneEffects;
    Seam<bool()> HasQueuedEffects;
    Seam<bool(uint32_t flag)> IsEnabled;  // 1 depth of field, 2 glow, 4 dim selection
    Seam<bool(bool queued, bool multisampled)> BeginFrame;
    Seam<bool()> BuildPasses;
    Seam<int32_t()> GetPassCount;
    Seam<void(int32_t target)> CopyBackBufferTo;
    Seam<void()> PushTarget;
    Seam<void()> PopTarget;
    Seam<void(int32_t target, const Color& clear)> BeginTarget;
    Seam<void(int32_t target)> MarkTargetUsed;
    Seam<void(Scene* scene)> MarkSceneFocus; // the scene whose colour pass draws, null after
    Seam<void(bool queued, bool multisampled)> EndSceneDrawing;
    Seam<void(int32_t pass, bool last)> RunPass;
    Seam<void()> FlipTargets;
    Seam<void()> ReleaseFrameTargets;
    Seam<void()> EndFrame;

    static AfterEffectsSeams& Get();
};

// Empties every entry (tests).
void ResetAfterEffectsSeams();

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
