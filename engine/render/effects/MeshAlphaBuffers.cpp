/*
 * Owns the single table of alpha-buffer entries and lists its four slots in the seam catalog.
 */
#include "render/effects/MeshAlphaBuffers.h"

#include "foundation/SeamCatalog.h"

MeshAlphaBuffers& MeshAlphaBuffers::Get()
{
    // Built on the first call, so static initialisers elsewhere can use it whatever their order.
    static MeshAlphaBuffers sBuffers;
    return sBuffers;
}

// Assigns over the same object, so references already taken from Get stay valid.
void MeshAlphaBuffers::Reset() { Get() = MeshAlphaBuffers(); }

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(MeshAlphaBuffers, MeshAlphaBuffers::Get());
ZARN_SEAM_SLOT(MeshAlphaBuffers, HasCurrentAlphaBuffer, "EngineScriptFixture.AlphaPaintedOnOneAgentLeavesTheOthersOfItsMeshAlone");
ZARN_SEAM_SLOT(MeshAlphaBuffers, CreateAlphaBuffers, "EngineScriptFixture.AlphaPaintedOnOneAgentLeavesTheOthersOfItsMeshAlone");
ZARN_SEAM_SLOT(MeshAlphaBuffers, GetAverageAlpha, "EngineScriptFixture.AlphaPaintedOnOneAgentLeavesTheOthersOfItsMeshAlone");
ZARN_SEAM_SLOT(MeshAlphaBuffers, AdjustAlphaAroundPoint, "EngineScriptFixture.AlphaPaintedOnOneAgentLeavesTheOthersOfItsMeshAlone");
