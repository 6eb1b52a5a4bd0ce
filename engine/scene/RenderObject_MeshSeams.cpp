/*
 * Keeps one process-wide table of replaceable calls for mesh render objects and routes mesh
 * binding through it, falling back to the object itself when the slot is empty.
 */
#include "scene/RenderObject_MeshSeams.h"

#include "foundation/SeamCatalog.h"

#include "scene/RenderObject_Mesh.h"

RenderObject_MeshSeams& RenderObject_MeshSeams::Get()
{
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static RenderObject_MeshSeams sSeams;
    return sSeams;
}

void RenderObject_MeshSeams::Reset()
{
    // Assigns over the table in place, so references obtained from Get stay valid.
    Get() = RenderObject_MeshSeams();
}

void SetRenderObjectMesh(RenderObject_Mesh& mesh, const Handle<D3DMesh>& handle)
{
    // A filled slot replaces the object's own binding entirely; SetMesh does not run after it.
    if (const auto& seam = RenderObject_MeshSeams::Get().SetMeshHandle) {
        seam(mesh, handle);
        return;
    }
    mesh.SetMesh(handle);
}

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(RenderObject_MeshSeams, RenderObject_MeshSeams::Get());
ZARN_SEAM_SLOT_UNFILLED(RenderObject_MeshSeams, IsForcedAlpha,
                        "empty asks the render object itself");
ZARN_SEAM_SLOT_UNFILLED(RenderObject_MeshSeams, HasConstantAlphaStream,
                        "empty asks the render object itself");
ZARN_SEAM_SLOT_UNFILLED(RenderObject_MeshSeams, SetMeshHandle,
                        "empty lets the render object bind the mesh itself");
ZARN_SEAM_SLOT(RenderObject_MeshSeams, MovieHasFrame, "MovieOnMeshWiring.AMovieShowsOnTheTextureItNames");
ZARN_SEAM_SLOT(RenderObject_MeshSeams, BindMovieFrame, "MovieOnMeshWiring.AMovieShowsOnTheTextureItNames");
ZARN_SEAM_SLOT(RenderObject_MeshSeams, UnbindMovieFrame, "MovieOnMeshWiring.AMovieShowsOnTheTextureItNames");
