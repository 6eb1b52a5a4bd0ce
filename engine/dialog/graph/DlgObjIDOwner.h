#pragma once
// The small bases that dialog objects are built from: the id carrier, the link by id to another
// object with the chain-context type it needs, and the head of a chain of nodes below a child.

#include "dialog/graph/DlgObjID.h"

#include <cstdint>

class DlgNode;

class DlgObjIDOwner {
public:
    DlgObjIDOwner() = default;
    explicit DlgObjIDOwner(const DlgObjID& id) : mDlgObjID(id) {}
    virtual ~DlgObjIDOwner() = default;

    // The description and address of the complete object this part belongs to, so that code
    // holding only this part can store, copy or dump the object through its real type.
    virtual MetaClassDescription* GetMetaDescription();
    virtual void* GetCompleteObject() { return this; }

    DlgObjID& GetID() { return mDlgObjID; }
    const DlgObjID& GetID() const { return mDlgObjID; }

    DlgObjID mDlgObjID;
};

// Chain-context types: what kind of chain a node belongs to, and what a link requires.
enum DlgChainContextType : int32_t {
    eDlgChainContext_Unspecified = 1,
    eDlgChainContext_Action = 2,
    eDlgChainContext_Data = 3,
};

// Its id is the id of the object it points at, not an identity of its own: renewing ids leaves it.
class DlgNodeLink : public DlgObjIDOwner {
public:
    DlgNodeLink() = default;
    DlgNodeLink(const DlgObjID& id, int32_t requiredCCType) : DlgObjIDOwner(id), mRequiredCCType(requiredCCType) {}

    MetaClassDescription* GetMetaDescription() override;
    // Points the link elsewhere; the required type stays.
    void SetID(const DlgObjID& id) { mDlgObjID = id; }

    int32_t mRequiredCCType = eDlgChainContext_Unspecified;
    // The node a graph last resolved the id to, the id it was resolved for and the state of the
    // graph's node index then (Dlg::ResolveLink): walks follow a link without a look-up, and
    // without reading the node, while none has changed.
    mutable DlgNode* mpResolved = nullptr;
    mutable uint64_t mResolvedIndexState = 0;
    mutable DlgObjID mResolvedID;
};

class DlgChainHead : public DlgObjIDOwner {
public:
    explicit DlgChainHead(bool generateID = false);

    MetaClassDescription* GetMetaDescription() override;
    void SetLink(const DlgObjID& id) { mLink.SetID(id); }
    void ClearLink() { mLink.SetID(DlgObjID::GetNull()); }

    DlgNodeLink mLink;
};

template <>
struct MetaType<DlgObjIDOwner> {
    static const char* TypeInfoName() { return "class DlgObjIDOwner"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgNodeLink> {
    static const char* TypeInfoName() { return "class DlgNodeLink"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DlgChainHead> {
    static const char* TypeInfoName() { return "class DlgChainHead"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
