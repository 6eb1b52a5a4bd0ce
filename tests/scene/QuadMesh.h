#pragma once
// The quad the picture tests draw: two triangles from -1 to 1 across and up, facing a camera that
// looks along +z, with texture coordinates over the whole of it (and, when asked, tangents along
// x), in one triangle set of texture entry 0. The caller gives the set its material, then bounds
// and the effect as the loader does.
#include "render/mesh/MeshBuilder.h"

#include <gtest/gtest.h>

namespace quadmesh {

// A new mesh of that name, or null (with a failure) when the device refuses a stream.
inline D3DMesh* Build(const char* name, bool tangents = false)
{
    static const float positions[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    static const float normals[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    static const float alongX[12] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    static const float uvs[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    static const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    auto* mesh = static_cast<D3DMesh*>(GetMetaClassDescription<D3DMesh>()->New());
    mesh->mName = name;
    const bool made = MeshBuilder::SetIndices(*mesh, indices, 6, false) &&
                      MeshBuilder::SetStream(*mesh, D3DMesh::kStreamPositions, positions, 4, 12, false) &&
                      MeshBuilder::SetStream(*mesh, D3DMesh::kStreamNormals, normals, 4, 12, false) &&
                      (!tangents || MeshBuilder::SetStream(*mesh, D3DMesh::kStreamTangents, alongX, 4, 12, false)) &&
                      MeshBuilder::SetStream(*mesh, D3DMesh::kStreamTexCoords0, uvs, 4, 8, false);
    EXPECT_TRUE(made) << name;
    if (!made) {
        GetMetaClassDescription<D3DMesh>()->Delete(mesh);
        return nullptr;
    }
    D3DMesh::TriangleSet& set = MeshBuilder::AddTriangleSet(*mesh, 0, 2);
    set.mDiffuseTextureIndex = 0;
    set.mbDoubleSided = false;
    return mesh;
}

} // namespace quadmesh
