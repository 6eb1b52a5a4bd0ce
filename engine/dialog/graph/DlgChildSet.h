#pragma once
// An ordered list of children that owns them, makes new ones of its class, copies, reorders and
// stores them. Stored as a raw 4-byte count and one class-tagged record per child.

#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgObjID.h"
#include "foundation/DCArray.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "meta/MetaType.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

class DlgChildSet {
public:
    DlgChildSet() = default;
    // A deep copy: each child is cloned through its own class, ids and contents kept.
    DlgChildSet(const DlgChildSet& source);
    DlgChildSet& operator=(const DlgChildSet&) = delete;
    virtual ~DlgChildSet();

    // Replaces the children by copies of the source's, ids kept, in this set's child class.
    virtual void CopyFrom(DlgChildSet& source);
    virtual MetaClassDescription* GetChildMetaDescription() = 0;
    // Makes a child of the set's class, runs OnCreate when asked (a new id exactly when the given
    // id is null), appends it, then gives it the id when one was given. Null when out of memory.
    virtual DlgChild* CreateChild(const DlgObjID& id, bool callOnCreate) = 0;
    virtual MetaClassDescription* GetMetaDescription();
    virtual void* GetCompleteObject() { return dynamic_cast<void*>(this); }

    void Clear();
    // The first child with the id and its index; null and -1 when none. Inline: graph look-ups
    // call it for every child id they resolve.
    DlgChild* FindChild(const DlgObjID& id, int* index = nullptr)
    {
        const Ptr<DlgChild>* found =
            std::find_if(mChildren.begin(), mChildren.end(), [&id](const Ptr<DlgChild>& c) { return c.Get()->mDlgObjID == id; });
        const bool hit = found != mChildren.end();
        if (index != nullptr)
            *index = hit ? int(found - mChildren.begin()) : -1;
        return hit ? found->Get() : nullptr;
    }
    // Brings the children named by the ids to the front, in list order, by swaps.
    void Reorder(const DCArray<DlgObjID>& ids);
    bool RemoveChild(const DlgObjID& id);
    DlgChild* FindChildLinkingTo(const DlgObjID& nodeID);
    bool RemoveChildLinkingTo(const DlgObjID& nodeID);
    void CollectChildIDs(DCArray<DlgObjID>& ids);
    int AddChildIDsToSet(Set<DlgObjID, DlgObjIDLess>& ids);
    int GetNumChildren() const { return mChildren.GetSize(); }
    DlgChild* GetChild(int i) { return i >= 0 && i < mChildren.GetSize() ? mChildren[i].Get() : nullptr; }

    static int MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                       MetaMemberDescription* member, void* userData);

    // Counts the changes of the children of every set, and of nodes' sets: what a walk keeps of a
    // node's children (DlgNode::mWalkLinksEdit) stands while the count does.
    static uint64_t GetEditCount() { return sEditCount.load(std::memory_order_relaxed); }
    static void NoteEdit() { sEditCount.fetch_add(1, std::memory_order_relaxed); }

    // Walks rely on every change going through the set's functions, which note it.
    DCArray<Ptr<DlgChild>> mChildren;

protected:
    // The CreateChild contract for a child the concrete set has just made.
    DlgChild* AdoptNewChild(DlgChild* child, const DlgObjID& id, bool callOnCreate);

private:
    void RemoveAt(int index);

    // Starts above 0, the count no node's kept children were taken at.
    static inline std::atomic<uint64_t> sEditCount{1};
};

// A child set of one concrete child class.
template <class Child>
class DlgChildSetOf : public DlgChildSet {
public:
    MetaClassDescription* GetChildMetaDescription() override { return GetMetaClassDescription<Child>(); }
    DlgChild* CreateChild(const DlgObjID& id, bool callOnCreate) override
    {
        return AdoptNewChild(new Child(), id, callOnCreate);
    }
};

template <>
struct MetaType<DlgChildSet> {
    static const char* TypeInfoName() { return "class DlgChildSet"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
    static void InitMetaDescription(MetaClassDescription& d);
};
