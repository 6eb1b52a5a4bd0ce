#pragma once
// What every concrete node class shares: its registry values (type id, type flags, name), its
// static class record, factory and prototype, and its registration.

#include "dialog/graph/DlgNode.h"
#include "dialog/graph/DlgNodeClassInfo.h"

#include <cstdint>

template <class Node, int TypeID, int32_t TypeFlags>
class DlgNodeOf : public DlgNode {
public:
    static constexpr int kTypeID = TypeID;

    Flags& GetTypeFlags() override
    {
        static Flags sFlags;
        if (sFlags.mFlags == 0)
            sFlags = Flags(TypeFlags);
        return sFlags;
    }
    // Final: walks read the id from mClassTypeID.
    int GetTypeID() final { return TypeID; }
    DlgNodeClassInfo* GetClassInfo() override { return &ClassInfo(); }

    static DlgNodeClassInfo& ClassInfo()
    {
        static DlgNodeClassInfo sInfo;
        return sInfo;
    }
    static DlgNodeFactory* Factory()
    {
        static DlgNodeFactoryOf<Node> sFactory;
        return &sFactory;
    }
    static Node* Prototype()
    {
        static Node sPrototype;
        return &sPrototype;
    }
    static void RegisterClass()
    {
        RegisterNodeClass<Node>(ClassInfo(), Node::kClassName, TypeID, Factory(), Prototype());
    }

protected:
    DlgNodeOf() : DlgNode(eDlgChainContext_Unspecified) { mClassTypeID = TypeID; }
    DlgNodeOf(const DlgNodeOf& source) : DlgNode(source) { mClassTypeID = TypeID; }
};
