#pragma once
// What one pass of a scene draws, as the scene decides it: the object passes its visible render
// objects are rendered with, each followed by the flush of one render list, or, for the
// selection pass, the extents of its shown agents. The renderer walks the scene and draws it
// (render/lists/RenderScenePass.h); the scene calls nothing of the renderer.

#include <cstdint>

struct ScenePass {
    // Every visible object rendered with mObjectPass, then render list mFlushList flushed.
    struct Step {
        int32_t mObjectPass = 0;
        int32_t mFlushList = 0;
    };
    Step mSteps[2];
    // 0 for a scene that draws nothing this pass (hidden, or outside the priority window).
    int32_t mStepCount = 0;
    // Each shown agent's selection extents instead of the objects; no render list.
    bool mbSelectionExtents = false;

    bool IsDrawn() const { return mStepCount > 0 || mbSelectionExtents; }
};
