#pragma once
// Boxes gathered into the streams of one mesh: four vertices a face, with normals, texture
// coordinates, tangents along each face's texture u, and (for skinned meshes) three blend weights
// and four bone bytes a vertex, chosen by the caller from the vertex's position.

#include "foundation/Vector3.h"
#include "render/mesh/MeshBuilder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

struct DemoBoxes {
    // The bones a vertex hangs from: up to three palette indices with their weights.
    struct Influence {
        std::array<uint8_t, 3> mBones{0, 0, 0};
        std::array<float, 3> mWeights{1.0f, 0.0f, 0.0f};
    };

    std::vector<float> mPositions, mNormals, mTexCoords, mTangents, mWeights;
    std::vector<uint8_t> mBoneBytes;
    std::vector<uint16_t> mIndices;

    // A box around centre with half extents along x, y and z; influence (when given) weighs each
    // vertex by its position.
    void Add(const Vector3& centre, const Vector3& half, const std::function<Influence(const Vector3&)>& influence = {})
    {
        const Vector3 axes[3] = {Vector3(half.x, 0, 0), Vector3(0, half.y, 0), Vector3(0, 0, half.z)};
        for (int a = 0; a < 3; ++a) {
            const Vector3& n = axes[a];
            const Vector3& u = axes[(a + 1) % 3];
            const Vector3& v = axes[(a + 2) % 3];
            Face(centre + n, u, v, influence);
            Face(centre - n, v, u, influence);
        }
    }

    // One quad around centre spanning ±u and ±v, facing u × v; its texture repeats repeat times
    // across. It is cut into cellsU by cellsV cells (at least one each), whose corners are its
    // vertices.
    void Face(const Vector3& centre, const Vector3& u, const Vector3& v,
              const std::function<Influence(const Vector3&)>& influence = {}, float repeat = 1.0f, int cellsU = 1,
              int cellsV = 1)
    {
        cellsU = std::max(cellsU, 1);
        cellsV = std::max(cellsV, 1);
        const Vector3 normal = Cross(u, v).Normalized();
        const Vector3 tangent = u.Normalized();
        const uint16_t first = uint16_t(mPositions.size() / 3);
        for (int j = 0; j <= cellsV; ++j) {
            for (int i = 0; i <= cellsU; ++i) {
                // -1 to 1 across the face.
                const float cu = -1.0f + 2.0f * float(i) / float(cellsU), cv = -1.0f + 2.0f * float(j) / float(cellsV);
                const Vector3 p = centre + u * cu + v * cv;
                mPositions.insert(mPositions.end(), {p.x, p.y, p.z});
                mNormals.insert(mNormals.end(), {normal.x, normal.y, normal.z});
                mTangents.insert(mTangents.end(), {tangent.x, tangent.y, tangent.z});
                mTexCoords.insert(mTexCoords.end(), {(cu + 1) * 0.5f * repeat, (1 - cv) * 0.5f * repeat});
                if (influence) {
                    const Influence in = influence(p);
                    mWeights.insert(mWeights.end(), in.mWeights.begin(), in.mWeights.end());
                    // A stored bone byte is four times the palette index.
                    for (uint8_t bone : in.mBones)
                        mBoneBytes.push_back(uint8_t(bone * 4));
                    mBoneBytes.push_back(0);
                }
            }
        }
        const int row = cellsU + 1;
        for (int j = 0; j < cellsV; ++j) {
            for (int i = 0; i < cellsU; ++i) {
                const int corner = j * row + i;
                const int quad[4] = {corner, corner + 1, corner + row + 1, corner + row};
                for (int k : {0, 1, 2, 0, 2, 3})
                    mIndices.push_back(uint16_t(first + quad[k]));
            }
        }
    }

    // The streams (compressed when asked), indices and one triangle set over all of them; bounds
    // computed.
    bool Build(D3DMesh& mesh, const char* name, bool tangents, bool compressed = false) const
    {
        mesh.mName = name;
        const int32_t count = int32_t(mPositions.size() / 3);
        if (!MeshBuilder::SetIndices(mesh, mIndices.data(), int32_t(mIndices.size()), compressed) ||
            !MeshBuilder::SetStream(mesh, D3DMesh::kStreamPositions, mPositions.data(), count, 12, compressed) ||
            !MeshBuilder::SetStream(mesh, D3DMesh::kStreamNormals, mNormals.data(), count, 12, compressed) ||
            !MeshBuilder::SetStream(mesh, D3DMesh::kStreamTexCoords0, mTexCoords.data(), count, 8, compressed))
            return false;
        if (tangents && !MeshBuilder::SetStream(mesh, D3DMesh::kStreamTangents, mTangents.data(), count, 12, false))
            return false;
        if (!mWeights.empty()) {
            if (!MeshBuilder::SetStream(mesh, D3DMesh::kStreamBlendWeights, mWeights.data(), count, 12, false) ||
                !MeshBuilder::SetStream(mesh, D3DMesh::kStreamBoneIndices, mBoneBytes.data(), count, 4, false))
                return false;
            mesh.mbDeformable = true;
        }
        MeshBuilder::AddTriangleSet(mesh, 0, int32_t(mIndices.size() / 3));
        MeshBuilder::ComputeBounds(mesh);
        return true;
    }
};
