// The demo game's meshes: its room (a floor and three walls facing inward, with raw streams), a
// glowing box (with every stream compressed) and a toon-shaded box, textured with the demo's
// textures.

#include "ResourceWriter.h"

#include "render/mesh/MeshBuilder.h"
#include "resources/ObjCacheMgr.h"

#include <vector>

namespace {

// Quads of four vertices each, gathered into streams and indices.
struct Quads {
    std::vector<float> mPositions, mNormals, mTexCoords;
    std::vector<uint16_t> mIndices;

    // A quad around centre spanning ±u and ±v, facing normal (u × v).
    void Add(const Vector3& centre, const Vector3& u, const Vector3& v, float repeat)
    {
        const Vector3 normal = Cross(u, v).Normalized();
        const uint16_t first = uint16_t(mPositions.size() / 3);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            const Vector3 p = centre + u * c[0] + v * c[1];
            mPositions.insert(mPositions.end(), {p.x, p.y, p.z});
            mNormals.insert(mNormals.end(), {normal.x, normal.y, normal.z});
            mTexCoords.insert(mTexCoords.end(), {(c[0] + 1) * 0.5f * repeat, (1 - c[1]) * 0.5f * repeat});
        }
        for (uint16_t k : {0, 1, 2, 0, 2, 3})
            mIndices.push_back(uint16_t(first + k));
    }

    bool Build(D3DMesh& mesh, const char* name, const char* texture, bool compressed) const
    {
        mesh.mName = name;
        const int32_t count = int32_t(mPositions.size() / 3);
        if (!MeshBuilder::SetIndices(mesh, mIndices.data(), int32_t(mIndices.size()), compressed) ||
            !MeshBuilder::SetStream(mesh, D3DMesh::kStreamPositions, mPositions.data(), count, 12, compressed) ||
            !MeshBuilder::SetStream(mesh, D3DMesh::kStreamNormals, mNormals.data(), count, 12, compressed) ||
            !MeshBuilder::SetStream(mesh, D3DMesh::kStreamTexCoords0, mTexCoords.data(), count, 8, compressed))
            return false;
        MeshBuilder::AddTriangleSet(mesh, 0, int32_t(mIndices.size() / 3)).mhDiffuseMap =
            Handle<ZarnTexture>(String(texture));
        MeshBuilder::ComputeBounds(mesh);
        return true;
    }
};

bool WriteDemoMeshes(ResourceWriterContext& context)
{
    // Texture handles are written by name only while a cache holds them.
    ObjCacheMgr cache;
    Quads room;
    room.Add(Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(0, 0, -4), 4);   // floor, facing up
    room.Add(Vector3(0, 2, -4), Vector3(4, 0, 0), Vector3(0, 2, 0), 2);   // back wall
    room.Add(Vector3(-4, 2, 0), Vector3(0, 0, -4), Vector3(0, 2, 0), 2);  // left wall
    room.Add(Vector3(4, 2, 0), Vector3(0, 0, 4), Vector3(0, 2, 0), 2);    // right wall

    Quads box;
    const Vector3 axes[3] = {Vector3(0.5f, 0, 0), Vector3(0, 0.5f, 0), Vector3(0, 0, 0.5f)};
    for (int a = 0; a < 3; ++a) {
        const Vector3& n = axes[a];
        const Vector3& u = axes[(a + 1) % 3];
        const Vector3& v = axes[(a + 2) % 3];
        box.Add(n, u, v, 1);
        box.Add(n * -1.0f, v, u, 1);
    }

    D3DMesh roomMesh, boxMesh, toonMesh;
    if (!room.Build(roomMesh, "demo_room", "demo_checker.d3dtx", false) ||
        !box.Build(boxMesh, "demo_box", "demo_sign.d3dtx", true) ||
        !box.Build(toonMesh, "demo_toon_box", "demo_toon_paint.d3dtx", false))
        return false;
    // The crate glows where the scene is drawn through the after effects.
    boxMesh.mTriangleSets[0].mGlowIntensity = 0.8f;
    // The toon box: shaded in bands, with a dark outline. Its smooth normals point out of the
    // corners, so the shaded pass pulls every face in evenly and the outline shows all round.
    std::vector<float> smooth(box.mPositions.size());
    for (size_t i = 0; i + 2 < smooth.size(); i += 3) {
        const Vector3 corner =
            Vector3(box.mPositions[i], box.mPositions[i + 1], box.mPositions[i + 2]).Normalized();
        smooth[i] = corner.x, smooth[i + 1] = corner.y, smooth[i + 2] = corner.z;
    }
    toonMesh.mbMeshHasSmoothNormalsSupport = true;
    if (!MeshBuilder::SetStream(toonMesh, D3DMesh::kStreamSmoothNormals, smooth.data(),
                                int32_t(smooth.size() / 3), 12, false))
        return false;
    D3DMesh::TriangleSet& toon = toonMesh.mTriangleSets[0];
    toon.mToonNumShades = ShaderParams::kNumToonShades3;
    toon.mToonOutlineSize = 6.0f;
    toon.mbToonRendering = true;
    toon.mToonOutlineColor = Color(0.1f, 0.05f, 0.0f, 1.0f);
    toon.mToonMaterialColor = Color(0.9f, 0.5f, 0.2f, 1.0f);
    // The room's corners are snapped to their packed cells (within a millimetre), as a mesh
    // written for packing stores them.
    if (!MeshBuilder::PackPositions(roomMesh, 1))
        return false;
    MeshBuilder::ComputeBounds(roomMesh);
    return context.Write("demo_room.d3dmesh", roomMesh) && context.Write("demo_box.d3dmesh", boxMesh) &&
           context.Write("demo_toon_box.d3dmesh", toonMesh);
}

ResourceWriter sDemoMeshes("demo-meshes", "the demo's meshes (its room and two boxes)", &WriteDemoMeshes);

} // namespace
