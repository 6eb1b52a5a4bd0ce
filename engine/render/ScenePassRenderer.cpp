/*
 * Holds the one set of scene-pass entries, made on first use, and lists its slots in the seam
 * catalog. Reset assigns a fresh object over it, so references from Get stay good while the
 * entries start anew.
 */
#include "render/ScenePassRenderer.h"

#include "foundation/SeamCatalog.h"

ScenePassRenderer& ScenePassRenderer::Get()
{
    static ScenePassRenderer sRenderer;
    return sRenderer;
}

void ScenePassRenderer::Reset() { Get() = ScenePassRenderer(); }

// The seam catalog: every slot of the table this file holds.
ZARN_SEAM_TABLE(ScenePassRenderer, ScenePassRenderer::Get());
ZARN_SEAM_SLOT(ScenePassRenderer, FlushRenderList, "zarn_runs_pictures");
ZARN_SEAM_SLOT(ScenePassRenderer, RenderAgentPass7,
               "BackBuffer/AfterEffectsWiring.TheDimmingDarkensAllButTheSelectedAgentsExtents/SingleSampled");
ZARN_SEAM_SLOT(ScenePassRenderer, DrawQueuedPrimitives, "EngineRenderDeviceTest.WhatIsStillQueuedAfterAScenesPassesIsDrawnAsLines");
