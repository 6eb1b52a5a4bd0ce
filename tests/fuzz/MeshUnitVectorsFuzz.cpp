// Decodes compressed unit vectors against reference angles computed from geometry that the input
// also gives: after the four option bytes of MeshStreamFuzz.h, byte 4 the vertex count P, byte 5
// the triangle count T, byte 6 the first index of the one triangle range (signed), then P
// positions (three floats each) and 3T 16-bit indices, and then the stream. The stream is decoded
// against the reference normals, and again against reference tangents made with the positions
// standing in for normals and texture coordinates.
#include "MeshStreamFuzz.h"

#include "render/buffers/MeshReferenceAngles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sQuiet = (DebugOutputSetEcho(false), true);
    (void)sQuiet;
    constexpr size_t kGeometryBytes = 3;
    if (size < meshfuzz::kOptionBytes + kGeometryBytes || size > (1u << 20))
        return 0;
    const uint8_t* geometry = data + meshfuzz::kOptionBytes;
    const int32_t vertices = geometry[0];
    const int32_t triangles = geometry[1];
    const TriangleRange range{int8_t(geometry[2]), triangles};
    const size_t positionBytes = size_t(vertices) * 12, indexBytes = size_t(triangles) * 6;
    const size_t streamAt = meshfuzz::kOptionBytes + kGeometryBytes + positionBytes + indexBytes;
    if (size < streamAt)
        return 0;
    const uint8_t* positions = geometry + kGeometryBytes;
    const CompressedStream::ElementView positionView{positions, vertices, 12};
    const CompressedStream::ElementView indexView{positions + positionBytes, triangles * 3, 2};
    const meshfuzz::Options options = meshfuzz::ReadOptions(CompressedStreamForm::kUnitVectors, data);

    std::vector<float> angles;
    if (MeshReferenceAngles::ComputeNormals(positionView, indexView, &range, 1, angles, "fuzz")) {
        const CompressedStream::ReferenceAngles references{angles.data(), vertices};
        meshfuzz::DecodeAndEncodeAgain(CompressedStreamForm::kUnitVectors, options, data + streamAt, size - streamAt,
                                       &references);
    }
    const CompressedStream::ElementView texCoords{positions, vertices, 12};
    if (MeshReferenceAngles::ComputeTangents(positionView, positionView, texCoords, indexView, &range, 1, angles,
                                             "fuzz")) {
        const CompressedStream::ReferenceAngles references{angles.data(), vertices};
        meshfuzz::DecodeAndEncodeAgain(CompressedStreamForm::kUnitVectors, options, data + streamAt, size - streamAt,
                                       &references);
    }
    return 0;
}
