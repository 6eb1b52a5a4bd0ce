#pragma once
// What the shader script functions ask of a mesh render object's per-vertex alpha buffers. Empty
// until the engine's start-up points these entries at the object's own buffers.

#include "foundation/Vector3.h"

#include "foundation/Seam.h"

class RenderObject_Mesh;

struct MeshAlphaBuffers {
    Seam<bool(RenderObject_Mesh& object)> HasCurrentAlphaBuffer;
    Seam<void(RenderObject_Mesh& object)> CreateAlphaBuffers;
    Seam<float(RenderObject_Mesh& object)> GetAverageAlpha;
    // point in the agent's own space.
    Seam<void(RenderObject_Mesh& object, const Vector3& point, float radius, float amount)>
        AdjustAlphaAroundPoint;

    static MeshAlphaBuffers& Get();
    // Empties every entry.
    static void Reset();
};
