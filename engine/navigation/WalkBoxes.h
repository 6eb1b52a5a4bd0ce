#pragma once
// Walk boxes (extension "wbox"): the triangles agents walk on, their vertices, normals and the
// quads that pair triangles. The records are stored member by member; after reading, navigation
// rebuilds what it derives from them (its rebuild is set through SetUpdateFunction).

#include "foundation/DCArray.h"
#include "foundation/SArray.h"
#include "foundation/String.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaType.h"

#include <cstddef>
#include <cstdint>

class WalkBoxes {
public:
    // One edge of a walk-box triangle.
    struct Edge {
        int32_t mRuntimeWord = 0;  // navigation's own use at run time; never stored
        int32_t mV1 = 0;
        int32_t mV2 = 0;
        int32_t mEdgeDest = 0;
        int32_t mEdgeDestEdge = 0;
        int32_t mEdgeDir = 0;
        float mMaxRadius = 0.0f;
    };

    // One vertex of the walk-box mesh.
    struct Vert {
        Flags mFlags;
        Vector3 mPos{0.0f, 0.0f, 0.0f};
    };

    // One walkable triangle: its vertices (indices into mVerts), its normal (index into
    // mNormals), the triangle it forms a quad with, and its edges.
    struct Tri {
        Flags mFlags;
        int32_t mNormal = -1;
        int32_t mQuadBuddy = -1;
        float mMaxRadius = 0.0f;
        SArray<int32_t, 3> mVerts;
        SArray<Edge, 3> mEdgeInfo;
        SArray<int32_t, 3> mVertOffsets;
        SArray<float, 3> mVertScales;
    };

    struct Quad {
        SArray<int32_t, 4> mVerts;
    };

    // Navigation's rebuild of the derived data after reading; none until navigation sets one.
    using UpdateFunction = void (*)(WalkBoxes& boxes);
    static void SetUpdateFunction(UpdateFunction update);
    void Update();

    // Operation 20: the member-wise serializer, then (reading) the rebuild.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    // Operation 22: the name the cache gives the loaded resource becomes mName.
    static int MetaOperation_SetObjectName(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                           void* userData);

    String mName;
    DCArray<Tri> mTris;
    DCArray<Vert> mVerts;
    DCArray<Vector3> mNormals;
    DCArray<Quad> mQuads;
};

template <>
struct MetaType<WalkBoxes> {
    static const char* TypeInfoName() { return "class WalkBoxes"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<WalkBoxes::Edge> {
    static const char* TypeInfoName() { return Meta::NestedTypeName("struct", "WalkBoxes", "Edge"); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // The leading run-time word has no member record, so it is never written.
        static MetaMemberDescription sMembers[6];
        using E = WalkBoxes::Edge;
        Meta::InitMember(sMembers[0], "mV1", offsetof(E, mV1), 0, &GetMetaClassDescription<int>);
        Meta::InitMember(sMembers[1], "mV2", offsetof(E, mV2), 0, &GetMetaClassDescription<int>);
        Meta::InitMember(sMembers[2], "mEdgeDest", offsetof(E, mEdgeDest), 0, &GetMetaClassDescription<int>);
        Meta::InitMember(sMembers[3], "mEdgeDestEdge", offsetof(E, mEdgeDestEdge), 0, &GetMetaClassDescription<int>);
        Meta::InitMember(sMembers[4], "mEdgeDir", offsetof(E, mEdgeDir), 0, &GetMetaClassDescription<int>);
        Meta::InitMember(sMembers[5], "mMaxRadius", offsetof(E, mMaxRadius), 0, &GetMetaClassDescription<float>);
        for (MetaMemberDescription& member : sMembers)
            d.AddMember(&member);
    }
};

template <>
struct MetaType<WalkBoxes::Vert> {
    static const char* TypeInfoName() { return Meta::NestedTypeName("struct", "WalkBoxes", "Vert"); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription sMembers[2];
        using V = WalkBoxes::Vert;
        Meta::InitMember(sMembers[0], "mFlags", offsetof(V, mFlags), 0, &GetMetaClassDescription<Flags>);
        Meta::InitMember(sMembers[1], "mPos", offsetof(V, mPos), 0, &GetMetaClassDescription<Vector3>);
        for (MetaMemberDescription& member : sMembers)
            d.AddMember(&member);
    }
};

template <>
struct MetaType<WalkBoxes::Tri> {
    static const char* TypeInfoName() { return Meta::NestedTypeName("struct", "WalkBoxes", "Tri"); }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<WalkBoxes::Quad> {
    static const char* TypeInfoName() { return Meta::NestedTypeName("struct", "WalkBoxes", "Quad"); }
    static void InitMetaDescription(MetaClassDescription& d);
};
