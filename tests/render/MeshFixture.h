#pragma once
// Meshes made by MeshBuilder and written and read through the mesh's own serializer, over the
// recording device and game folder of MeshBufferFixture, with an object cache for their textures.

#include "MeshBufferFixture.h"

#include "render/mesh/D3DMesh.h"
#include "render/mesh/MeshBuilder.h"
#include "resources/ObjCacheMgr.h"

#include <string>
#include <vector>

class MeshFixture : public MeshBufferFixture {
protected:
    void SetUp() override
    {
        MeshBufferFixture::SetUp();
        mCache = new ObjCacheMgr();
    }
    void TearDown() override
    {
        delete mCache;
        HandleObjectInfo::FreeUnreferencedEntries();
        MeshBufferFixture::TearDown();
    }

    static int Serialize(D3DMesh& mesh, MetaStream& stream)
    {
        return D3DMesh::MetaOperation_Serialize(&mesh, GetMetaClassDescription<D3DMesh>(), nullptr, &stream);
    }
    bool WriteMesh(D3DMesh& mesh, const std::string& name)
    {
        return WriteFile(name, [&](MetaStream& s) { return Serialize(mesh, s) == eMetaOp_Succeed; });
    }
    bool ReadMesh(D3DMesh& mesh, const std::string& name)
    {
        return ReadFile(name, [&](MetaStream& s) { return Serialize(mesh, s) == eMetaOp_Succeed; });
    }

    // A unit quad in z = 0 facing +z, texture coordinates at its corners.
    static constexpr float kQuadPositions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    static constexpr float kQuadNormals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    static constexpr float kQuadTexCoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    static constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

    // The quad as two triangle sets of one triangle each, both textured "wood.d3dtx"; the first
    // has the light map "shade.d3dtx".
    void MakeQuad(D3DMesh& mesh, bool compressed = false)
    {
        mesh.mName = "quad";
        ASSERT_TRUE(MeshBuilder::SetIndices(mesh, kQuadIndices, 6, compressed));
        ASSERT_TRUE(MeshBuilder::SetStream(mesh, D3DMesh::kStreamPositions, kQuadPositions, 4, 12, compressed));
        ASSERT_TRUE(MeshBuilder::SetStream(mesh, D3DMesh::kStreamNormals, kQuadNormals, 4, 12, compressed));
        ASSERT_TRUE(MeshBuilder::SetStream(mesh, D3DMesh::kStreamTexCoords0, kQuadTexCoords, 4, 8, compressed));
        MeshBuilder::AddTriangleSet(mesh, 0, 1).mhDiffuseMap = Handle<ZarnTexture>(String("wood.d3dtx"));
        mesh.mTriangleSets[0].mhLightMap = Handle<ZarnTexture>(String("shade.d3dtx"));
        MeshBuilder::AddTriangleSet(mesh, 3, 1).mhDiffuseMap = Handle<ZarnTexture>(String("wood.d3dtx"));
        MeshBuilder::ComputeBounds(mesh);
    }

    // The floats of a stream as the device holds them.
    static std::vector<float> Floats(const D3DMesh& mesh, int32_t slot)
    {
        const ZarnVertexBuffer* buffer = mesh.GetVertexBuffer(slot);
        std::vector<float> out;
        if (buffer == nullptr || buffer->GetD3DVertexBuffer() == nullptr)
            return out;
        const std::vector<uint8_t> bytes = Held(buffer->GetD3DVertexBuffer());
        out.resize(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }

    ObjCacheMgr* mCache = nullptr;
};
