/*
 * Draws the scene list for a frame, either plainly or through the after-effect targets. In the
 * second case the scenes' effects are queued first, then each scene with after effects is drawn
 * and followed by its glow or dimming picture, then the effect passes run, and the scenes without
 * after effects come last. Device work goes through RenderSeams and effect work through the
 * AfterEffectsSeams table, which must be filled before its entries have any effect. A device scene
 * that begins must also end, so each loop skips a scene whose BeginScene fails.
 */
#include "app/SceneRenderLoop.h"

#include "foundation/SeamCatalog.h"

#include "app/EngineSeams.h"
#include "app/GameWindow.h"
#include "render/ScenePassRenderer.h"
#include "scene/Scene.h"


namespace {

using SceneList = Scene::SceneList;

// What every scene's device scene ends with.
void EndSceneDrawing(RenderSeams& r)
{
    // Queued primitives are drawn while the device scene is still open. Depth is cleared after it
    // closes, so the next scene is not hidden behind this one's depth.
    if (const auto& draw = ScenePassRenderer::Get().DrawQueuedPrimitives)
        draw();
    r.EndScene();
    r.ClearDepth();
}

} // namespace

// The table is built on first use and shared by the whole process.
AfterEffectsSeams& AfterEffectsSeams::Get()
{
    static AfterEffectsSeams sSeams;
    return sSeams;
}

// Assigning a fresh table empties the entries in place, so references taken from Get stay valid.
void ResetAfterEffectsSeams()
{
    AfterEffectsSeams::Get() = AfterEffectsSeams();
}

namespace SceneRenderLoop {

void RenderSceneList()
{
    RenderSeams& r = RenderSeams::Get();
    for (Scene* scene = Scene::GetSceneList().GetHead(); scene != nullptr; scene = SceneList::Next(scene)) {
        // The hidden test comes first, so a hidden scene never begins a device scene that nobody
        // would end.
        if (scene->IsHidden() || !r.BeginScene())
            continue;
        scene->RenderPass(true, 6);
        scene->RenderPass(false, 0);
        EndSceneDrawing(r);
    }
}

void RenderSceneListWithAfterEffects()
{
    RenderSeams& r = RenderSeams::Get();
    AfterEffectsSeams& fx = AfterEffectsSeams::Get();
    SceneList& scenes = Scene::GetSceneList();

    // All scenes queue their effects before the first is drawn, because the question whether
    // anything is queued is asked once and governs the whole frame.
    for (Scene* scene = scenes.GetHead(); scene != nullptr; scene = SceneList::Next(scene)) {
        if (!scene->IsHidden() && scene->mbAfterEffectEnabled && fx.QueueSceneEffects)
            fx.QueueSceneEffects(*scene);
    }
    const bool queued = fx.HasQueuedEffects();
    const bool multisampled = r.GetMultisampleLevel() > 0;
    if (queued) {
        fx.BeginFrame(queued, multisampled);
        fx.BuildPasses();
    }
    if (GameWindow* window = GameWindow::GetCurrent())
        window->ModePreRender();

    // Stays false when every scene with after effects was hidden or could not begin; the effect
    // passes are then skipped.
    bool drawn = false;
    for (Scene* scene = scenes.GetHead(); scene != nullptr; scene = SceneList::Next(scene)) {
        if (scene->IsHidden() || !scene->mbAfterEffectEnabled || !r.BeginScene())
            continue;
        scene->RenderPass(true, 6);
        // The focus is set around the colour pass alone, so neither the depth pre-pass nor the
        // glow passes run with it.
        fx.MarkSceneFocus(scene);
        scene->RenderPass(false, 0);
        fx.MarkSceneFocus(nullptr);
        // With multisampling the scene is drawn in the back buffer, copied to target 0, and the
        // buffer is then cleared and reused for the glow picture. Otherwise the current target is
        // pushed and the glow target is drawn to directly, until PopTarget below.
        if (multisampled) {
            fx.CopyBackBufferTo(kSceneTarget);
            r.ClearTarget(scene->mGlowClearColor);
        } else {
            fx.PushTarget();
            fx.BeginTarget(kGlowTarget, scene->mGlowClearColor);
        }
        // Dimming wins over glow: with flags 2 and 4 both on, only pass 7 runs; with 2 alone, pass
        // 3 and then 2. With neither, the target keeps just its clear colour and is still marked
        // used.
        const bool dim = fx.IsEnabled(4u);
        if (!dim && fx.IsEnabled(2u)) {
            scene->RenderPass(true, 3);
            scene->RenderPass(true, 2);
        }
        if (dim)
            scene->RenderPass(true, 7);
        fx.MarkTargetUsed(kGlowTarget);
        if (multisampled)
            fx.CopyBackBufferTo(kGlowTarget);
        else
            fx.PopTarget();
        drawn = true;
        EndSceneDrawing(r);
    }

    if (queued) {
        // This is the effect table's entry, not the helper above, and it runs once after all the
        // scenes.
        fx.EndSceneDrawing(queued, multisampled);
        if (drawn && r.BeginScene()) {
            const int32_t passes = fx.GetPassCount();
            for (int32_t i = 0; i < passes; ++i) {
                // With three passes the last flag is false, false, true; the targets are flipped
                // after each pass, the final one included.
                fx.RunPass(i, i == passes - 1);
                fx.FlipTargets();
            }
            r.EndScene();
        }
        // Outside the drawn test, so a frame begun with BeginFrame is released and ended even when
        // no pass ran.
        fx.ReleaseFrameTargets();
        fx.EndFrame();
    }
    r.ClearLetterbox();

    // These scenes come after the effect passes, so the effects do not touch them. They get the
    // colour pass without the depth pre-pass.
    for (Scene* scene = scenes.GetHead(); scene != nullptr; scene = SceneList::Next(scene)) {
        if (scene->IsHidden() || scene->mbAfterEffectEnabled || !r.BeginScene())
            continue;
        scene->RenderPass(false, 0);
        EndSceneDrawing(r);
    }
}

}  // namespace SceneRenderLoop

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(AfterEffectsSeams, AfterEffectsSeams::Get());
ZARN_SEAM_SLOT(AfterEffectsSeams, QueueSceneEffects,
               "BackBuffer/AfterEffectsWiring.TheDimmingDarkensAllButTheSelectedAgentsExtents/SingleSampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, HasQueuedEffects,
               "BackBuffer/AfterEffectsWiring.TheDimmingDarkensAllButTheSelectedAgentsExtents/SingleSampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, IsEnabled,
               "BackBuffer/AfterEffectsWiring.TheDimmingDarkensAllButTheSelectedAgentsExtents/SingleSampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, BeginFrame,
               "BackBuffer/AfterEffectsWiring.TheDimmingDarkensAllButTheSelectedAgentsExtents/SingleSampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, BuildPasses,
               "BackBuffer/AfterEffectsWiring.TheDimmingDarkensAllButTheSelectedAgentsExtents/SingleSampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, GetPassCount,
               "BackBuffer/AfterEffectsWiring.TheDimmingDarkensAllButTheSelectedAgentsExtents/SingleSampled");
// The loop calls this slot only when multisampling is on, hence the one Multisampled name in the
// list; PushTarget, BeginTarget and PopTarget belong to the other branch.
ZARN_SEAM_SLOT(AfterEffectsSeams, CopyBackBufferTo,
               "BackBuffer/AfterEffectsWiring.TheDimmingDarkensAllButTheSelectedAgentsExtents/Multisampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, PushTarget,
               "BackBuffer/AfterEffectsOfTwoScenes.EveryScenesPictureShows/SingleSampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, PopTarget,
               "BackBuffer/AfterEffectsWiring.TheDimmingDarkensAllButTheSelectedAgentsExtents/SingleSampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, BeginTarget,
               "BackBuffer/AfterEffectsWiring.TheDimmingDarkensAllButTheSelectedAgentsExtents/SingleSampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, MarkTargetUsed,
               "BackBuffer/AfterEffectsWiring.TheDimmingDarkensAllButTheSelectedAgentsExtents/SingleSampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, MarkSceneFocus,
               "BackBuffer/AfterEffectsWiring.DepthOfFieldBlursWhatStandsOutOfFocusBeneathTheDimming/SingleSampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, EndSceneDrawing,
               "BackBuffer/AfterEffectsWiring.TheDimmingDarkensAllButTheSelectedAgentsExtents/SingleSampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, RunPass,
               "BackBuffer/AfterEffectsWiring.TheDimmingDarkensAllButTheSelectedAgentsExtents/SingleSampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, FlipTargets,
               "BackBuffer/AfterEffectsWiring.DepthOfFieldBlursWhatStandsOutOfFocusBeneathTheDimming/SingleSampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, ReleaseFrameTargets,
               "BackBuffer/AfterEffectsWiring.AFramesTargetsAndPassesEndWithIt/SingleSampled");
ZARN_SEAM_SLOT(AfterEffectsSeams, EndFrame,
               "BackBuffer/AfterEffectsWiring.AFramesTargetsAndPassesEndWithIt/SingleSampled");
