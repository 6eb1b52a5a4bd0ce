#pragma once
// Visitors of the contexts of a running dialog graph: the run's instance, one instance class per
// node class and the child instance. Each context accepts a visitor by calling the visit of its
// own class; the node-kind visits of the base pass the instance on to VisitNodeInstance, so a
// visitor that only overrides that sees every node instance.
//
// The property collector merges the object properties of the visited nodes and children into one
// set: the choices runtime learns a choice's display text and icon this way.

#include "dialog/graph/DlgNode.h"
#include "dialog/graph/DlgObjID.h"
#include "dialog/graph_runtime/DlgChoicesNodeInstance.h"
#include "dialog/graph_runtime/DlgChoreNodeInstances.h"
#include "dialog/graph_runtime/DlgFlowNodeInstances.h"
#include "dialog/graph_runtime/DlgInstance.h"
#include "dialog/graph_runtime/DlgNodeInstance.h"
#include "dialog/graph_runtime/DlgOrganizerNodeInstances.h"
#include "foundation/Ptr.h"
#include "foundation/WeakPtr.h"
#include "resources/HandleBase.h"

#include <cstdint>
#include <memory>

class DlgChild;
class DlgContextVisitor;
class PropertySet;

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

void PtrModifyRefCount(DlgContextVisitor* visitor, int delta);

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
