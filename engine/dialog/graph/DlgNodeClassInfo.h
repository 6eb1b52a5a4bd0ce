#pragma once
// The registration record, factory and registry of the node classes. The dialog system fills
// the registry at start-up (in its fixed order) and empties it at shutdown; look-ups by type id
// go through a cache.

#include "dialog/graph/DlgNode.h"
#include "foundation/Flags.h"
#include "foundation/Ptr.h"
#include "foundation/Symbol.h"

#include <cstdint>

class DlgNodeFactory {
public:
    virtual ~DlgNodeFactory() = default;
    // A new node of the factory's class on the engine heap, after OnCreate; null when out of memory.
    virtual DlgNode* CreateNode() = 0;
};

template <class Node>
class DlgNodeFactoryOf : public DlgNodeFactory {
public:
    DlgNode* CreateNode() override
    {
        DlgNode* node = new Node();
        if (node != nullptr)
            node->OnCreate();
        return node;
    }
};

struct DlgNodeClassInfo {
    Symbol mName;
    int32_t mTypeID = 0;
    Flags mTypeFlags;  // read from a temporary node of the class when registered
    Ptr<DlgNodeFactory> mpFactory;
    Ptr<DlgNode> mpPrototype;
};

// Appends a filled record (the array grows by the larger of 10 and its capacity).
void RegisterNodeClass(DlgNodeClassInfo* info);
// Fills the class's record (type flags from a temporary node) and appends it.
template <class Node>
void RegisterNodeClass(DlgNodeClassInfo& info, const char* name, int32_t typeID, DlgNodeFactory* factory,
                       DlgNode* prototype)
{
    info.mName = Symbol(name);
    info.mTypeID = typeID;
    info.mpFactory = factory;
    info.mpPrototype = prototype;
    {
        Node temporary;
        info.mTypeFlags = temporary.GetTypeFlags();
    }
    RegisterNodeClass(&info);
}

// Null for a type id or name that is not registered.
Ptr<DlgNodeClassInfo> GetNodeClassInfo(int typeID);
Ptr<DlgNodeClassInfo> FindNodeClassInfo(Symbol name);
void ClearNodeClassRegistry();
int GetNodeClassCount();
// Slots the registry holds without growing; kept when it is emptied.
int GetNodeClassCapacity();
// Empties the registry and gives its slots back, so the next fill grows from none; tests only.
void ReleaseNodeClassRegistryForTests();
// The record at a registry position; null past the end.
Ptr<DlgNodeClassInfo> GetNodeClassInfoAt(int index);
