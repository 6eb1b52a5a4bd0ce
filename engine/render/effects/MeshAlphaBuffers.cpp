#include "render/effects/MeshAlphaBuffers.h"

#include "foundation/SeamCatalog.h"
#include "foundation/Symbol.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/RenderObject_Mesh.h"

namespace {

const Symbol kStandInConstantAlpha("Render Constant Alpha");

MeshAlphaBuffers MakeStandIns()
{
    MeshAlphaBuffers buffers;
    buffers.HasCurrentAlphaBuffer = [](RenderObject_Mesh&) { return false; };
    buffers.CreateAlphaBuffers = [](RenderObject_Mesh&) {};
    buffers.GetAverageAlpha = [](RenderObject_Mesh& object) {
        float alpha = -1.0f;
        PropertySet* props = object.mpAgent != nullptr ? object.mpAgent->GetRuntimeProps() : nullptr;
        if (props != nullptr && props->GetKeyValue(kStandInConstantAlpha, alpha) && alpha >= 0.0f)
            return alpha;
        return 1.0f;
    };
    buffers.AdjustAlphaAroundPoint = [](RenderObject_Mesh&, const Vector3&, float, float) {};
    return buffers;
}

}  // namespace

MeshAlphaBuffers& MeshAlphaBuffers::Get()
{
    static MeshAlphaBuffers sBuffers = MakeStandIns();
    return sBuffers;
}

void MeshAlphaBuffers::Reset()
{
    Get() = MakeStandIns();
}

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(MeshAlphaBuffers, MeshAlphaBuffers::Get());
ZARN_SEAM_SLOT(MeshAlphaBuffers, HasCurrentAlphaBuffer, "EngineScriptFixture.AlphaPaintedOnOneAgentLeavesTheOthersOfItsMeshAlone");
ZARN_SEAM_SLOT(MeshAlphaBuffers, CreateAlphaBuffers, "EngineScriptFixture.AlphaPaintedOnOneAgentLeavesTheOthersOfItsMeshAlone");
ZARN_SEAM_SLOT(MeshAlphaBuffers, GetAverageAlpha, "EngineScriptFixture.AlphaPaintedOnOneAgentLeavesTheOthersOfItsMeshAlone");
ZARN_SEAM_SLOT(MeshAlphaBuffers, AdjustAlphaAroundPoint, "EngineScriptFixture.AlphaPaintedOnOneAgentLeavesTheOthersOfItsMeshAlone");
