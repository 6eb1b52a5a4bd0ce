#pragma once
// An edge of a mesh as the mesh keeps it for outlines: its two vertices, the normals of the two
// faces that meet there, the faces connected at each side, and how the edge is drawn.

#include "foundation/Color.h"
#include "foundation/Vector3.h"
#include "meta/MetaType.h"

#include <cstdint>

struct Edge {
    int32_t vert1ID = -1;
    int32_t vert2ID = -1;
    Vector3 faceNorm1{0.0f, 0.0f, 0.0f};
    Vector3 faceNorm2{0.0f, 0.0f, 0.0f};
    int32_t connectFace1ID1 = -1;
    int32_t connectFace1ID2 = -1;
    int32_t connectFace1ID3 = -1;
    int32_t connectFace2ID1 = -1;
    int32_t connectFace2ID2 = -1;
    int32_t connectFace2ID3 = -1;
    Color edgeColor{1.0f, 1.0f, 0.0f, 1.0f};
    float edgeThikness = 1.0f;
};

template <>
struct MetaType<Edge> {
    static const char* TypeInfoName() { return "struct Edge"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
