#pragma once
// Visitors of the contexts of a running dialog graph, and the least of the contexts they visit: a
// counted context with an id and a kind, the run's instance, one instance class per node class
// (each holding a weak reference to its node) and the child instance (a weak reference to its
// owning node and the child's id). Each context accepts a visitor by calling the visit of its own
// class; the node-kind visits of the base pass the instance on to VisitNodeInstance, so a visitor
// that only overrides that sees every node instance.
//
// The property collector merges the object properties of the visited nodes and children into one
// set: the choices runtime learns a choice's display text and icon this way.

#include "dialog/graph/DlgNode.h"
#include "dialog/graph/DlgObjID.h"
#include "foundation/Ptr.h"
#include "foundation/WeakPtr.h"
#include "resources/HandleBase.h"

#include <cstdint>
#include <memory>

class DlgChild;
class DlgContextVisitor;
class PropertySet;

class DlgContext {
public:
    enum { eKindDefault = 1, eKindChoice = 2 };

    explicit DlgContext(int32_t kind = eKindDefault) : mKind(kind) {}
    DlgContext(const DlgContext&) = delete;
    DlgContext& operator=(const DlgContext&) = delete;
    virtual ~DlgContext() = default;

    // A plain context accepts and does nothing.
    virtual void Accept(DlgContextVisitor& /*visitor*/) {}
    // Destroys the context when the count comes to 0.
    void ModifyRefCount(int delta);

    int32_t mID = 0;
    int32_t mKind = eKindDefault;
    int32_t mRefCount = 0;
};

inline void PtrModifyRefCount(DlgContext* context, int delta)
{
    if (context != nullptr)
        context->ModifyRefCount(delta);
}

class DlgInstance : public DlgContext {
public:
    using DlgContext::DlgContext;
    void Accept(DlgContextVisitor& visitor) override;
};

class DlgNodeInstance : public DlgContext {
public:
    explicit DlgNodeInstance(DlgNode* node) : mpNode(node) {}
    void Accept(DlgContextVisitor& visitor) override;

    WeakPtr<DlgNode> mpNode;
};

#define ZARN_DLG_NODE_INSTANCE(Name)                                                               \
    class DlgNodeInstance##Name : public DlgNodeInstance {                                        \
    public:                                                                                       \
        using DlgNodeInstance::DlgNodeInstance;                                                   \
        void Accept(DlgContextVisitor& visitor) override;                                         \
    };
ZARN_DLG_NODE_INSTANCE(Choices)
ZARN_DLG_NODE_INSTANCE(Conditional)
ZARN_DLG_NODE_INSTANCE(Chore)
ZARN_DLG_NODE_INSTANCE(Exchange)
ZARN_DLG_NODE_INSTANCE(Exit)
ZARN_DLG_NODE_INSTANCE(Idle)
ZARN_DLG_NODE_INSTANCE(Jump)
ZARN_DLG_NODE_INSTANCE(Logic)
ZARN_DLG_NODE_INSTANCE(Notes)
ZARN_DLG_NODE_INSTANCE(Script)
ZARN_DLG_NODE_INSTANCE(Sequence)
ZARN_DLG_NODE_INSTANCE(Start)
ZARN_DLG_NODE_INSTANCE(Wait)
ZARN_DLG_NODE_INSTANCE(Text)
#undef ZARN_DLG_NODE_INSTANCE

class DlgChildInstance : public DlgContext {
public:
    DlgChildInstance(DlgNode* owner, const DlgObjID& childID) : mpOwner(owner), mChildID(childID) {}
    void Accept(DlgContextVisitor& visitor) override;
    // The child through its owning node's sets; null when the node is gone or holds no such child.
    DlgChild* GetChild() const;

    WeakPtr<DlgNode> mpOwner;
    DlgObjID mChildID;
};

class DlgContextVisitor {
public:
    DlgContextVisitor() = default;
    DlgContextVisitor(const DlgContextVisitor&) = delete;
    DlgContextVisitor& operator=(const DlgContextVisitor&) = delete;
    virtual ~DlgContextVisitor() = default;

    virtual void VisitInstance(Ptr<DlgInstance> /*instance*/) {}
    virtual void VisitChoices(Ptr<DlgNodeInstanceChoices> instance);
    virtual void VisitConditional(Ptr<DlgNodeInstanceConditional> instance);
    virtual void VisitChore(Ptr<DlgNodeInstanceChore> instance);
    virtual void VisitExchange(Ptr<DlgNodeInstanceExchange> instance);
    virtual void VisitExit(Ptr<DlgNodeInstanceExit> instance);
    virtual void VisitIdle(Ptr<DlgNodeInstanceIdle> instance);
    virtual void VisitJump(Ptr<DlgNodeInstanceJump> instance);
    virtual void VisitLogic(Ptr<DlgNodeInstanceLogic> instance);
    virtual void VisitNotes(Ptr<DlgNodeInstanceNotes> instance);
    virtual void VisitScript(Ptr<DlgNodeInstanceScript> instance);
    virtual void VisitSequence(Ptr<DlgNodeInstanceSequence> instance);
    virtual void VisitStart(Ptr<DlgNodeInstanceStart> instance);
    virtual void VisitWait(Ptr<DlgNodeInstanceWait> instance);
    virtual void VisitText(Ptr<DlgNodeInstanceText> instance);
    virtual void VisitChildInstance(Ptr<DlgChildInstance> /*instance*/) {}
    virtual void VisitNodeInstance(Ptr<DlgNodeInstance> /*instance*/) {}

    // Deletes the visitor when the count comes to 0.
    void ModifyRefCount(int delta);

    int32_t mRefCount = 0;
    int32_t mVisitCount = 0;
};

inline void PtrModifyRefCount(DlgContextVisitor* visitor, int delta)
{
    if (visitor != nullptr)
        visitor->ModifyRefCount(delta);
}

class DlgContextVisitorFactory {
public:
    virtual ~DlgContextVisitorFactory() = default;
    virtual Ptr<DlgContextVisitor> Create() = 0;
};

class DlgVisitorPropCollector : public DlgContextVisitor {
public:
    DlgVisitorPropCollector();
    ~DlgVisitorPropCollector() override;

    void VisitInstance(Ptr<DlgInstance> instance) override;
    void VisitChildInstance(Ptr<DlgChildInstance> instance) override;
    void VisitNodeInstance(Ptr<DlgNodeInstance> instance) override;

    // The source's own keys replace what earlier visits stored; with a filter that holds keys,
    // only the filter's keys are taken.
    void CollectFrom(PropertySet& source);

    std::unique_ptr<PropertySet> mpCollectedProps;
    std::unique_ptr<PropertySet> mpKeyFilter;
    Handle<PropertySet> mhKeyFilter;  // uncached, nameless: the filter where a handle is asked for
    int32_t mPropsKind = 1;           // every creator collects the user properties
};

class DlgVisitorPropCollectorFactory : public DlgContextVisitorFactory {
public:
    static DlgVisitorPropCollectorFactory& Get();
    Ptr<DlgContextVisitor> Create() override;
};
