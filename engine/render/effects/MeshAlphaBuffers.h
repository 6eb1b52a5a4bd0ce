#pragma once
// What the shader script functions ask of a mesh render object's per-vertex alpha buffers. The
// engine's start-up points these entries at the object's own buffers. The stand-ins, which tests
// reset to, keep no buffer: painting does nothing, and the average alpha is the constant alpha the
// agent asks for ("Render Constant Alpha", when 0 or more), else 1 (a mesh without alpha is
// opaque).

#include "foundation/Vector3.h"

#include <functional>

class RenderObject_Mesh;

struct MeshAlphaBuffers {
    std::function<bool(RenderObject_Mesh& object)> HasCurrentAlphaBuffer;
    std::function<void(RenderObject_Mesh& object)> CreateAlphaBuffers;
    std::function<float(RenderObject_Mesh& object)> GetAverageAlpha;
    // point in the agent's own space.
    std::function<void(RenderObject_Mesh& object, const Vector3& point, float radius, float amount)>
        AdjustAlphaAroundPoint;

    static MeshAlphaBuffers& Get();
    // Every entry back to its stand-in.
    static void Reset();
};
