#pragma once
// What the agent script functions ask of the mesh render object beyond its records: its alpha
// state and the rebinding of its mesh. The renderer fills these once its mesh drawing exists; an
// empty entry answers "nothing there yet" (no forced alpha, no constant-alpha stream) and a
// rebinding then only swaps the handle and asks for a fresh preparation. Tests fill them too.

#include "resources/HandleBase.h"

#include <functional>

class D3DMesh;
class RenderObject_Mesh;

struct RenderObject_MeshSeams {
    // "Render Force As Alpha" is set on the render object.
    std::function<bool(RenderObject_Mesh& mesh)> IsForcedAlpha;
    // A "Render Constant Alpha" value is applied: its constant-alpha vertex stream exists.
    std::function<bool(RenderObject_Mesh& mesh)> HasConstantAlphaStream;
    // Binds the render object to a mesh (an empty handle unbinds it), rebuilding what it derived
    // from the old one.
    std::function<void(RenderObject_Mesh& mesh, const Handle<D3DMesh>& handle)> SetMeshHandle;

    static RenderObject_MeshSeams& Get();
    // Empties every entry (tests).
    static void Reset();
};

// The render object's mesh set through the seam, or by swapping the handle when it is empty.
void SetRenderObjectMesh(RenderObject_Mesh& mesh, const Handle<D3DMesh>& handle);
