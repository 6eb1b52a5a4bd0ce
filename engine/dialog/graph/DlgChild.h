#pragma once
// A branch of a node or folder: an object with its own id, name, properties and visibility that
// heads a chain of nodes of its own (mLink names the first). Children live in child sets, which
// own them. Copies are deep.

#include "dialog/graph/DlgObjIDOwner.h"
#include "dialog/graph/DlgObjectProps.h"
#include "dialog/graph/DlgStatePropKeyOwner.h"
#include "dialog/graph/DlgVisibilityConditions.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

#include <cstddef>
#include <cstdint>

class DlgChildInstance;
class DlgContext;
class DlgNode;
class DlgTextWriter;
struct DlgChildClassInfo;

class DlgChild : public DlgChainHead,
                 public DlgObjectPropsOwner,
                 public DlgVisibilityConditionsOwner,
                 public DlgStatePropKeyOwner {
public:
    // Keys of the user properties that the text dump shows.
    static constexpr const char* kDisplayTextKey = "Choice Display Text";
    static constexpr const char* kIconKey = "Choice Icon";

    DlgChild() : DlgChainHead(false) {}
    DlgChild(const DlgChild& source) = default;
    DlgChild& operator=(const DlgChild&) = delete;
    ~DlgChild() override = default;

    // Children live on the engine heap, as their descriptions' New makes them.
    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block);

    MetaClassDescription* GetMetaDescription() override;
    void* GetCompleteObject() override { return dynamic_cast<void*>(this); }

    // Id, link and its required type, properties, visibility and name of a child of the same
    // class; the state keys are not copied.
    virtual void CopyFrom(DlgChild* source);
    // A new id when asked, then the property sets' group parents.
    virtual void OnCreate(bool generateID);
    virtual int GetTypeID() = 0;
    virtual DlgChildClassInfo* GetClassInfo() = 0;
    virtual void InheritFrom(DlgChild* first, DlgChild* second) = 0;
    virtual String GetDumpLabel() = 0;
    // The runtime instance of the child, played under its owning node for a parent context, of
    // the class the child's type id names; null for the kinds the runtime does not play.
    virtual DlgChildInstance* CreateInstance(DlgContext* parent, DlgNode* owner);

    void CollectParentProps(int kind, Set<Handle<PropertySet>>& parents) override;
    void InheritOwnersFrom(DlgChild* first, DlgChild* second);
    void ClearState(PropertySet& state);

    // Operation 32: the label, the id tag and name, the display text and icon of the user
    // properties, then an empty line; userData is the DlgTextWriter.
    static int MetaOperation_Dump(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                  void* userData);

    Symbol mName;
};

// The registration record of a child class.
struct DlgChildClassInfo {
    Ptr<DlgChild> mpPrototype;
    Symbol mName;
    int32_t mChildTypeID = 0;
    int32_t mOwnerTypeID = 0;
};

// The child-class registry, filled at start-up by the dialog system.
void RegisterChildClass(DlgChildClassInfo* info);
Ptr<DlgChildClassInfo> FindChildClassInfo(int childTypeID);
void ClearChildClassRegistry();
int GetChildClassCount();
int GetChildClassCapacity();
// Empties the registry and gives its slots back, so the next fill grows from none; tests only.
void ReleaseChildClassRegistryForTests();
// The record at a registry position; null past the end.
Ptr<DlgChildClassInfo> GetChildClassInfoAt(int index);

template <>
struct MetaType<DlgChild> {
    static const char* TypeInfoName() { return "class DlgChild"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
    static void InitMetaDescription(MetaClassDescription& d);
};
