#pragma once
// What the shader script functions ask of a mesh render object's per-vertex alpha buffers. The
// buffers belong to the mesh drawing, which fills these entries; until it does, an object has no
// current buffer, creating one does nothing, painting alpha does nothing, and its average alpha
// is the constant alpha its agent asks for ("Render Constant Alpha", when 0 or more), else 1 (a
// mesh without alpha is opaque). Tests fill them too.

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
