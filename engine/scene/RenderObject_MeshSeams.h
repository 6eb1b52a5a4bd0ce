#pragma once
// What the agent script functions ask of the mesh render object beyond its records: its alpha
// state and the rebinding of its mesh. An empty entry asks the object itself (its forced-alpha
// flag, its current alpha buffer, RenderObject_Mesh::SetMesh); tests fill them to watch the calls.

#include "resources/HandleBase.h"

#include "foundation/Seam.h"

class D3DMesh;
class MoviePlayer;
class RenderObject_Mesh;

struct RenderObject_MeshSeams {
    // "Render Force As Alpha" is set on the render object.
    Seam<bool(RenderObject_Mesh& mesh)> IsForcedAlpha;
    // A "Render Constant Alpha" value is applied: its constant-alpha vertex stream exists.
    Seam<bool(RenderObject_Mesh& mesh)> HasConstantAlphaStream;
    // Binds the render object to a mesh (an empty handle unbinds it), rebuilding what it derived
    // from the old one.
    Seam<void(RenderObject_Mesh& mesh, const Handle<D3DMesh>& handle)> SetMeshHandle;
    // The movie player bound to a texture entry: whether it holds a movie, and its frame
    // textures and program set around the draw calls of the entry's triangle sets. Filled by the
    // movie player; while empty a bound player holds no movie and the texture draws as it is.
    Seam<bool(MoviePlayer& player)> MovieHasFrame;
    Seam<void(MoviePlayer& player)> BindMovieFrame;
    Seam<void(MoviePlayer& player)> UnbindMovieFrame;

    static RenderObject_MeshSeams& Get();
    // Empties every entry (tests).
    static void Reset();
};

// The render object's mesh set through the seam, or by the object itself when it is empty.
void SetRenderObjectMesh(RenderObject_Mesh& mesh, const Handle<D3DMesh>& handle);
