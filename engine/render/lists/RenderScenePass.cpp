/*
 * Carries out the steps that the scene lays out for one pass, or updates the selection extents and
 * draws nothing.
 */
#include "render/lists/RenderScenePass.h"

#include "render/lists/RenderList.h"
#include "render/objects/SelectionExtents.h"
#include "scene/SceneVisibleLists.h"

void RenderScenePass(Scene& scene, bool subPass, int32_t pass)
{
    const ScenePass drawn = scene.RenderPass(subPass, pass);
    if (drawn.mbSelectionExtents) {
        for (Agent* agent : VisibleAgents(scene))
            UpdateSelectionExtents(*agent);
        return;
    }
    for (int32_t i = 0; i < drawn.mStepCount; ++i) {
        const ScenePass::Step& step = drawn.mSteps[i];
        for (RenderObjectInterface* object : VisibleRenderObjects(scene))
            RenderList::RenderPass(*object, step.mObjectPass);
        // Flushing inside the loop keeps one step's items from being sorted in with the next
        // step's.
        RenderList::Flush(step.mFlushList);
    }
}
