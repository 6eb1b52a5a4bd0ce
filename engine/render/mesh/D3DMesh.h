#pragma once
// The mesh resource (".d3dmesh"). Only the small records that meshes store exist so far: the
// named vertex ranges of vertex animation and the bones of a bone palette.

#include "foundation/Symbol.h"
#include "meta/MetaType.h"

#include <cstdint>

class D3DMesh {
public:
    // A named range of animated vertices.
    struct VertexAnimation {
        Symbol mName;
        int32_t mStartIndex = 0;
        int32_t mNumVertices = 0;
    };

    // One bone of a bone palette. Only the name is stored; the skeleton index is found again
    // when the mesh meets a skeleton.
    struct PaletteEntry {
        Symbol mBoneName;
        int32_t mSkeletonIndex = 0;
    };
};

template <>
struct MetaType<D3DMesh::VertexAnimation> {
    static const char* TypeInfoName();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<D3DMesh::PaletteEntry> {
    static const char* TypeInfoName();
    static void InitMetaDescription(MetaClassDescription& d);
};
