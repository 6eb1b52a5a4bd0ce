#pragma once
// The renderer draws a scene's pass: the scene says what the pass draws (Scene::RenderPass) and
// the renderer walks the scene's visible objects for it, rendering each and flushing the render
// list after each walk, or draws the selection extents of the scene's shown agents.
//
// Main thread only.

#include <cstdint>

class Scene;

// The frame's drawing step calls this once per scene and pass, in the order the scene list and
// the after effects ask for.
void RenderScenePass(Scene& scene, bool subPass, int32_t pass);
