// The demo game's meshes: its room (a floor and three walls facing inward, with raw streams), a
// glowing box (with every stream compressed) and a toon-shaded box, textured with the demo's
// textures.

#include "DemoBoxes.h"
#include "ResourceWriter.h"

#include "render/mesh/MeshBuilder.h"
#include "resources/ObjCacheMgr.h"

#include <vector>

namespace {

// The mesh's one triangle set takes the texture of the name.
bool BuildTextured(const DemoBoxes& quads, D3DMesh& mesh, const char* name, const char* texture, bool compressed)
{
    if (!quads.Build(mesh, name, false, compressed))
        return false;
    mesh.mTriangleSets[0].mhDiffuseMap = Handle<ZarnTexture>(String(texture));
    return true;
}

bool WriteDemoMeshes(ResourceWriterContext& context)
{
    // Texture handles are written by name only while a cache holds them.
    ObjCacheMgr cache;
    DemoBoxes room;
    room.Face(Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(0, 0, -4), {}, 4);   // floor, facing up
    room.Face(Vector3(0, 2, -4), Vector3(4, 0, 0), Vector3(0, 2, 0), {}, 2);   // back wall
    room.Face(Vector3(-4, 2, 0), Vector3(0, 0, -4), Vector3(0, 2, 0), {}, 2);  // left wall
    room.Face(Vector3(4, 2, 0), Vector3(0, 0, 4), Vector3(0, 2, 0), {}, 2);    // right wall

    DemoBoxes box;
    box.Add(Vector3(0, 0, 0), Vector3(0.5f, 0.5f, 0.5f));
    // The crate stands on its origin, as the places the scene and the scripts give it (on the
    // floor) expect; centred on it, its lower half sank through the floor and showed, glowing,
    // beneath the floor's front edge.
    DemoBoxes crate;
    crate.Add(Vector3(0, 0.5f, 0), Vector3(0.5f, 0.5f, 0.5f));

    D3DMesh roomMesh, boxMesh, toonMesh;
    if (!BuildTextured(room, roomMesh, "demo_room", "demo_checker.d3dtx", false) ||
        !BuildTextured(crate, boxMesh, "demo_box", "demo_sign.d3dtx", true) ||
        !BuildTextured(box, toonMesh, "demo_toon_box", "demo_toon_paint.d3dtx", false))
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
