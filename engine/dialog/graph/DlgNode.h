#pragma once
// The abstract base of the node classes of a dialog graph: identity, the links to the previous
// and next node of its chain, object properties, state keys, visibility, its child sets by name, a
// name, state bits and the chain-context type of its chain. Nodes are data; the runtime plays them.
//
// Copies are deep. A copy's child-set map starts empty: a class that holds child sets registers
// its own sets (AddChildSet) in every constructor, its copy constructor included, so that the
// map of a copy never names the sets of its source.

#include "dialog/graph/DlgObjIDOwner.h"
#include "dialog/graph/DlgObjectProps.h"
#include "dialog/graph/DlgStatePropKeyOwner.h"
#include "dialog/graph/DlgVisibilityConditions.h"
#include "foundation/DCArray.h"
#include "foundation/Flags.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "foundation/Symbol.h"
#include "foundation/WeakPointerID.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>

class DlgChild;
class DlgChildSet;
class DlgContext;
class DlgNodeInstance;
class LanguageResProxy;
struct DlgNodeClassInfo;

class DlgNode : public WeakPointerID,
                public DlgObjIDOwner,
                public DlgObjectPropsOwner,
                public DlgVisibilityConditionsOwner,
                public DlgStatePropKeyOwner {
public:
    // mFlags bits.
    static constexpr int32_t kHasNotes = 0x1;   // a note collection follows the members
    static constexpr int32_t kHasLines = 0x2;   // a line collection follows the members
    static constexpr int32_t kChainHead = 0x4;  // mPrev holds the id of the child whose chain this heads

    // Type-flag bits of the node classes.
    static constexpr int32_t kTypeAction = 0x1;
    static constexpr int32_t kTypeFlow = 0x2;
    static constexpr int32_t kTypeData = 0x4;
    static constexpr int32_t kTypeNotes = 0x8;
    static constexpr int32_t kTypeHoldsLines = 0x10;
    static constexpr int32_t kTypeHasChildSets = 0x20;
    static constexpr int32_t kTypePlayable = 0x40;

    static constexpr const char* kExecutionCountMapKey = "id_execution_count_map";

    explicit DlgNode(int32_t chainContextTypeID = eDlgChainContext_Unspecified);
    DlgNode(const DlgNode& source);
    DlgNode& operator=(const DlgNode&) = delete;
    ~DlgNode() override;

    // Nodes live on the engine heap, as their descriptions' New makes them.
    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t size, std::align_val_t alignment) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block);
    static void operator delete(void* block, std::align_val_t alignment);

    // Fixes an unspecified chain-context type from the class's type flags (action 2, data 3; the
    // action bit wins) and gives the property sets their group parents. Called once by factories.
    virtual void OnCreate();
    // Copies the base fields of a node of the same class: id, links, properties, visibility, the
    // contents of each same-named child set, name, flags and chain-context type. No state keys.
    virtual void CopyFrom(DlgNode* source);
    virtual void CopyLangResFrom(DlgNode* /*source*/) {}
    virtual int CollectLanguageResources(Set<LanguageResProxy*, std::less<LanguageResProxy*>>& /*proxies*/)
    {
        return 0;
    }
    virtual Flags& GetTypeFlags() = 0;
    virtual int GetTypeID() = 0;
    virtual DlgNodeClassInfo* GetClassInfo() = 0;
    virtual void InheritFrom(DlgNode* first, DlgNode* second) = 0;
    // The runtime instance of the class the node's type id names, for a parent context.
    virtual DlgNodeInstance* CreateInstance(DlgContext* parent);
    // Tests that script what each node's run does hand in their own instances; null gives back
    // the runtime's own.
    using InstanceMaker = DlgNodeInstance* (*)(DlgNode& node, DlgContext* parent);
    static void SetInstanceMakerForTest(InstanceMaker maker);
    // The node's sets in a fixed order; the number appended.
    virtual int GetChildSets(DCArray<Ptr<DlgChildSet>>& /*sets*/) { return 0; }
    // The main set (the choices, the cases, the elements), or null.
    virtual DlgChildSet* GetChildSet() { return nullptr; }

    MetaClassDescription* GetMetaDescription() override;
    void* GetCompleteObject() override { return dynamic_cast<void*>(this); }
    void CollectParentProps(int kind, Set<Handle<PropertySet>>& parents) override;

    void AddChildSet(Symbol name, DlgChildSet* set);
    bool RemoveChildSet(Symbol name);
    DlgChildSet* FindChildSetForType(MetaClassDescription* childType);
    // The set holding the child, its name and the child's index; null, the Symbol of the empty
    // text and -1 when no set holds it.
    DlgChildSet* FindChildSetContaining(const DlgObjID& childID, Symbol* name = nullptr, int* index = nullptr);
    int CollectIDs(DCArray<DlgObjID>& ids, bool includeSelf);
    int CollectLinkedIDs(DCArray<DlgObjID>& ids);
    int CollectChildSets(Set<DlgChildSet*, std::less<DlgChildSet*>>& sets);
    bool CollectChildren(Set<DlgChild*, std::less<DlgChild*>>& children);
    // Gives this node fresh children of its own classes, one for each child of the source's sets.
    void ImportStructure(DlgNode* source);
    void InheritOwnersFrom(DlgNode* first, DlgNode* second);
    // Removes this node's state from the dialog state set.
    void ClearState(PropertySet& state);

    const DlgObjID& GetPrevLinkID() const;
    void SetHasPrev(bool on);
    void ClearHasPrev() { SetHasPrev(false); }
    void SetChainContextTypeID(int32_t type);
    bool AdoptChainContextTypeID(int32_t type);
    void SetName(Symbol name) { mName = name; }
    void SetName(const String& name);

    // What a walk reads of every node fills one cache line of its own (the node is aligned to
    // it): its walk mark, its class's type id, whether it has child sets, and its next link.
    // The walk of the graph that last passed the node (DlgWalkMarks); never copied.
    alignas(64) uint64_t mWalkMark = 0;
    // GetTypeID of the class where DlgNodeOf fixes it, else 0; lets a walk test the type
    // without a virtual call.
    int32_t mClassTypeID = 0;
    // Whether mChildSets holds any set; kept by AddChildSet and RemoveChildSet.
    bool mbHasChildSets = false;
    DlgNodeLink mNext;

    // The links of the children of the sets GetChildSets names, last set's last child first (the
    // order a walk stacks them in), as they stood when DlgChildSet's edit count was
    // mWalkLinksEdit (0: never taken). In the line after the one above; never copied.
    static constexpr int kInlineWalkLinks = 5;
    const DlgNodeLink* const* GetWalkLinks() const
    {
        return mWalkLinkCount <= kInlineWalkLinks ? mWalkLinksInline : mpWalkLinksMore.get();
    }
    int GetWalkLinkCount() const { return mWalkLinkCount; }
    uint64_t GetWalkLinksEdit() const { return mWalkLinksEdit; }
    // Takes the links again, under the edit count read before.
    void TakeWalkLinks(uint64_t editCount);

private:
    static InstanceMaker sInstanceMaker;
    alignas(64) uint64_t mWalkLinksEdit = 0;
    int32_t mWalkLinkCount = 0;
    const DlgNodeLink* mWalkLinksInline[kInlineWalkLinks] = {};
    std::unique_ptr<const DlgNodeLink*[]> mpWalkLinksMore;

public:
    Map<Symbol, Ptr<DlgChildSet>, SymbolLess> mChildSets;  // refers to sets the subclass holds
    DlgNodeLink mPrev;
    Symbol mName;
    Flags mFlags;
    int32_t mChainContextTypeID = eDlgChainContext_Unspecified;
};

template <>
struct MetaType<DlgNode> {
    static const char* TypeInfoName() { return "class DlgNode"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
    static void InitMetaDescription(MetaClassDescription& d);
};
