#pragma once
// The renderer's side of a scene's render pass: flushing the render list of a layer or pass,
// drawing one agent for the per-agent after-effect pass, and drawing the primitives queued while
// a scene was drawn. Each entry is empty (nothing drawn) until the renderer's render lists fill
// it; tests fill it to watch the calls. Scenes call it.

#include <cstdint>
#include "foundation/Seam.h"

class Agent;

struct ScenePassRenderer {
    // RenderList::Flush: draws and empties the render list of that layer or pass number.
    Seam<void(int32_t list)> FlushRenderList;
    // RenderAgentPass7: one agent drawn for pass 7.
    Seam<void(Agent& agent)> RenderAgentPass7;
    // RenderDevice::DrawQueuedPrimitives: the debug primitives queued while a scene was drawn.
    Seam<void()> DrawQueuedPrimitives;

    static ScenePassRenderer& Get();
    static void Reset();
};
