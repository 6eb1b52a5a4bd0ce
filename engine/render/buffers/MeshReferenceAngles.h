#pragma once
// The reference angles that compressed normals and tangents are coded against, computed from a
// mesh's geometry the same way when it is written and when it is read: one (azimuth, polar) pair
// per vertex of the position stream.

#include "render/buffers/CompressedStream.h"

#include <cstdint>
#include <vector>

// The triangles of one triangle set: mNumPrimitives times three indices from mStartIndex.
struct TriangleRange {
    int32_t mStartIndex = 0;
    int32_t mNumPrimitives = 0;
};

namespace MeshReferenceAngles {

// Each vertex's reference normal: the mean of the face normals (p0 - p1) x (p0 - p2), each made
// unit length, of the triangles that use it, made unit length; (0, 0, 0) for a vertex in no
// triangle. Indices read 16 or 32 bits by their view's stride (2 or 4). False, with a line on
// "Render" naming where, when a range lies outside the indices or an index names a vertex that
// positions does not have.
bool ComputeNormals(const CompressedStream::ElementView& positions, const CompressedStream::ElementView& indices,
                    const TriangleRange* ranges, int32_t rangeCount, std::vector<float>& angles, const char* where);

// Each vertex's reference tangent: the sum of the tangents (dv2 e1 - dv1 e2) / (du1 dv2 - dv1 du2)
// of its triangles (edges e from p0, texture-coordinate steps from uv0; a divisor of 0 counts as
// 1), made orthogonal to the vertex's normal and unit length. Normals and texture coordinates
// past the ends of their views read as zero.
bool ComputeTangents(const CompressedStream::ElementView& positions, const CompressedStream::ElementView& normals,
                     const CompressedStream::ElementView& texCoords, const CompressedStream::ElementView& indices,
                     const TriangleRange* ranges, int32_t rangeCount, std::vector<float>& angles, const char* where);

} // namespace MeshReferenceAngles
