#include "scene/RenderObject_MeshSeams.h"

#include "scene/RenderObject_Mesh.h"

RenderObject_MeshSeams& RenderObject_MeshSeams::Get()
{
    static RenderObject_MeshSeams sSeams;
    return sSeams;
}

void RenderObject_MeshSeams::Reset()
{
    Get() = RenderObject_MeshSeams();
}

void SetRenderObjectMesh(RenderObject_Mesh& mesh, const Handle<D3DMesh>& handle)
{
    if (const auto& seam = RenderObject_MeshSeams::Get().SetMeshHandle) {
        seam(mesh, handle);
        return;
    }
    mesh.SetMesh(handle);
}
