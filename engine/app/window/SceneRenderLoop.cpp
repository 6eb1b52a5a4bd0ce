/*
 * Draws the frame's scenes in scene-list order by one of two routes. The plain route gives a
 * visible scene a device scene with a depth pass and a colour pass. The after-effect route walks
 * the list three times: to queue the effects, to draw the scenes that have effects together with
 * their glow sources, and, once the effect trees have run, to draw the remaining scenes on top.
 * Both routes close a drawn scene through the same helper, and a scene whose BeginScene fails is
 * skipped whole, so begin and end stay paired.
 */
#include "app/window/SceneRenderLoop.h"

#include "app/window/GameWindow.h"
#include "app/StepProbe.h"
#include "render/aftereffects/FullScreenEffect.h"
#include "render/aftereffects/RenderTargetSlot.h"
#include "render/device/RenderDevice.h"
#include "render/lists/RenderScenePass.h"
#include "scene/Scene.h"


namespace {

using SceneList = Scene::SceneList;

// Each device step of the loops is reported to the step probe just before it runs.
bool BeginScene()
{
    StepProbe::Report("BeginScene");
    return RenderDevice::BeginScene();
}

// What every scene's device scene ends with.
void EndSceneDrawing()
{
    // Queued lines need the device scene still open. Depth is cleared after it, so the next scene
    // in the list draws over this one whatever depth this one left.
    RenderDevice::DrawLineQueue();
    StepProbe::Report("EndScene");
    RenderDevice::EndScene();
    StepProbe::Report("ClearDepth");
    RenderDevice::ClearDepth();
}

// The scene whose colour pass draws (depth of field focuses on its camera), null after.
void MarkFocus(Scene* scene)
{
    StepProbe::Report(scene != nullptr ? "MarkSceneFocus" : "ClearSceneFocus");
    MarkSceneFocus(scene);
}

} // namespace

namespace SceneRenderLoop {

void RenderSceneList()
{
    for (Scene* scene = Scene::GetSceneList().GetHead(); scene != nullptr; scene = SceneList::Next(scene)) {
        // The hidden test comes first: BeginScene on a hidden scene would open a device scene that
        // the continue leaves without its EndScene.
        if (scene->IsHidden() || !BeginScene())
            continue;
        RenderScenePass(*scene, true, Scene::eScenePassPreZ);
        RenderScenePass(*scene, false, Scene::eScenePassColour);
        EndSceneDrawing();
    }
}

void RenderSceneListWithAfterEffects()
{
    SceneList& scenes = Scene::GetSceneList();

    for (Scene* scene = scenes.GetHead(); scene != nullptr; scene = SceneList::Next(scene)) {
        if (!scene->IsHidden() && scene->mbAfterEffectEnabled) {
            StepProbe::Report("QueueSceneAfterEffects");
            QueueSceneAfterEffects(*scene);
        }
    }
    // Both answers are taken once, after the queueing loop, and kept: the begin and end calls of
    // the effect frame and the branches between them must agree on them.
    const bool queued = HasQueuedAfterEffects();
    const bool multisampled = RenderDevice::GetAntialiasLevel() > 0;
    if (queued) {
        StepProbe::Report("BeginAfterEffectFrame");
        BeginAfterEffectFrame(queued, multisampled);
        StepProbe::Report("BuildAfterEffectTrees");
        BuildAfterEffectTrees();
    }
    if (GameWindow* window = GameWindow::GetCurrent())
        window->ModePreRender();

    bool drawn = false;
    for (Scene* scene = scenes.GetHead(); scene != nullptr; scene = SceneList::Next(scene)) {
        if (scene->IsHidden() || !scene->mbAfterEffectEnabled || !BeginScene())
            continue;
        RenderScenePass(*scene, true, Scene::eScenePassPreZ);
        MarkFocus(scene);
        RenderScenePass(*scene, false, Scene::eScenePassColour);
        MarkFocus(nullptr);
        // With antialiasing the back buffer serves twice: its colour is copied out, then it is
        // cleared to take the glow. Without it the glow goes straight into its own target, pushed
        // over the scene's.
        if (multisampled) {
            StepProbe::Report("CopyBackBufferToSceneTarget");
            CopyBackBufferToSlot(kSceneTarget);
            StepProbe::Report("ClearTarget");
            RenderDevice::ClearTarget(false, scene->mGlowClearColor);
        } else {
            StepProbe::Report("PushRenderTarget");
            RenderDevice::PushRenderTarget();
            StepProbe::Report("BeginGlowTarget");
            BeginSceneSourceTarget(kGlowTarget, scene->mGlowClearColor);
        }
        // Dimming the selection takes the place of the glow: with both flags set, just the
        // selection extents are drawn here.
        const bool dim = TestAfterEffectFlag(kAfterEffectDimSelection);
        if (!dim && TestAfterEffectFlag(kAfterEffectGlow)) {
            RenderScenePass(*scene, true, Scene::eScenePassGlowSources);
            RenderScenePass(*scene, true, Scene::eScenePassGlow);
        }
        if (dim)
            RenderScenePass(*scene, true, Scene::eScenePassSelectionExtents);
        RenderTargetSlot::Get(kGlowTarget)->mbValid = 1;
        if (multisampled) {
            StepProbe::Report("CopyBackBufferToGlowTarget");
            CopyBackBufferToSlot(kGlowTarget);
        } else {
            // Balances the PushRenderTarget of the same branch above, so both must hang on the
            // same condition.
            StepProbe::Report("PopSceneSourceTarget");
            PopSceneSourceTarget();
        }
        drawn = true;
        EndSceneDrawing();
    }

    if (queued) {
        StepProbe::Report("EndSceneTarget");
        EndSceneTarget(queued, multisampled);
        // The trees run in a device scene of their own and need at least one drawn scene as input.
        // The calls after this block run either way, so the queue does not carry over to the next
        // frame.
        if (drawn && BeginScene()) {
            const int32_t passes = GetAfterEffectTreeCount();
            for (int32_t i = 0; i < passes; ++i) {
                StepProbe::Report("RenderAfterEffectTree");
                // The second argument marks the last tree: with three trees, indices 0 and 1 pass
                // false and index 2 passes true.
                RenderAfterEffectTree(i, i == passes - 1);
                AfterEffectTreeDone();
            }
            StepProbe::Report("EndScene");
            RenderDevice::EndScene();
        }
        StepProbe::Report("EndAfterEffectFrame");
        EndAfterEffectFrame();
        ClearAfterEffectQueue();
    }
    StepProbe::Report("ClearWidescreenBars");
    RenderDevice::ClearWidescreenBars();

    for (Scene* scene = scenes.GetHead(); scene != nullptr; scene = SceneList::Next(scene)) {
        if (scene->IsHidden() || scene->mbAfterEffectEnabled || !BeginScene())
            continue;
        RenderScenePass(*scene, false, Scene::eScenePassColour);
        EndSceneDrawing();
    }
}

}  // namespace SceneRenderLoop

