#pragma once
// Walk boxes (extension "wbox"). Only the name, the handle type and the small records that scenes
// and meshes store exist so far; with no way to read a whole walk-box resource yet, loading a
// ".wbox" resource fails until navigation is built.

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
};

template <>
struct MetaType<WalkBoxes> {
    static const char* TypeInfoName() { return "class WalkBoxes"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "wbox"; }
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
