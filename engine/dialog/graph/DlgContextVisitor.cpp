/*
 * Lets visitors meet the contexts of a dialog run and merges the object properties found on the
 * way into one set. The base's node-kind visits all end in VisitNodeInstance, so the collector
 * covers them with one override and takes children in a visit of their own. Both pass the object's
 * properties to CollectFrom, where later visits replace keys of earlier ones, so the order of
 * visits decides the result. Filter keys and the properties kind must be set before the visits
 * they are meant for.
 */
#include "dialog/graph/DlgContextVisitor.h"

#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgObjectProps.h"
#include "resources/PropertySet.h"

// ---- Contexts ----

void DlgNodeInstance::Accept(DlgContextVisitor& visitor)
{
    visitor.VisitNodeInstance(this);
}

// ---- Visitors ----

#define ZARN_DLG_NODE_VISIT(Name)                                                                  \
    void DlgContextVisitor::Visit##Name(Ptr<DlgNodeInstance##Name> instance)                      \
    {                                                                                             \
        VisitNodeInstance(Ptr<DlgNodeInstance>(instance));                                        \
    }
ZARN_DLG_NODE_VISIT(Choices)
ZARN_DLG_NODE_VISIT(Conditional)
ZARN_DLG_NODE_VISIT(Chore)
ZARN_DLG_NODE_VISIT(Exchange)
ZARN_DLG_NODE_VISIT(Exit)
ZARN_DLG_NODE_VISIT(Idle)
ZARN_DLG_NODE_VISIT(Jump)
ZARN_DLG_NODE_VISIT(Logic)
ZARN_DLG_NODE_VISIT(Notes)
ZARN_DLG_NODE_VISIT(Script)
ZARN_DLG_NODE_VISIT(Sequence)
ZARN_DLG_NODE_VISIT(Start)
ZARN_DLG_NODE_VISIT(Wait)
ZARN_DLG_NODE_VISIT(Text)
#undef ZARN_DLG_NODE_VISIT

void PtrModifyRefCount(DlgContextVisitor* visitor, int delta)
{
    if (visitor != nullptr)
        visitor->ModifyRefCount(delta);
}

void DlgContextVisitor::ModifyRefCount(int delta)
{
    mRefCount += delta;
    // A new visitor starts at 0, its first Ptr makes it 1 and the last release deletes it, so a
    // visitor handed to a Ptr must come from new. The delta test keeps an increase from deleting.
    if (mRefCount <= 0 && delta < 0)
        delete this;
}

// ---- The property collector ----

DlgVisitorPropCollector::DlgVisitorPropCollector()
    : mpCollectedProps(std::make_unique<PropertySet>()), mpKeyFilter(std::make_unique<PropertySet>())
{
    mhKeyFilter = mpKeyFilter->GetHandleToSelf();
}

DlgVisitorPropCollector::~DlgVisitorPropCollector()
{
    // The handle's entry counts the filter set; it goes before the set does.
    mhKeyFilter = Handle<PropertySet>();
}

void DlgVisitorPropCollector::VisitInstance(Ptr<DlgInstance> /*instance*/)
{
    ++mVisitCount;
}

void DlgVisitorPropCollector::VisitNodeInstance(Ptr<DlgNodeInstance> instance)
{
    // Counted even for a null instance or one without properties: this tells visits, not merged
    // sets.
    ++mVisitCount;
    DlgNode* node = instance != nullptr ? instance->mpNode.Get() : nullptr;
    if (node != nullptr && node->mDlgObjectProps.HasProps(mPropsKind))
        CollectFrom(*node->mDlgObjectProps.GetProps(mPropsKind));
}

void DlgVisitorPropCollector::VisitChildInstance(Ptr<DlgChildInstance> instance)
{
    ++mVisitCount;
    DlgChild* child = instance != nullptr ? instance->GetChild() : nullptr;
    if (child != nullptr && child->mDlgObjectProps.HasProps(mPropsKind))
        CollectFrom(*child->mDlgObjectProps.GetProps(mPropsKind));
}

void DlgVisitorPropCollector::CollectFrom(PropertySet& source)
{
    // Without keys in the filter an empty handle is passed instead. The count is read on each
    // call, so keys added later affect only later visits.
    const bool filtered = mpKeyFilter->GetOwnKeyCount() > 0;
    mpCollectedProps->ImportKeysFrom(source, false, true, filtered ? mhKeyFilter : Handle<PropertySet>());
}

DlgVisitorPropCollectorFactory& DlgVisitorPropCollectorFactory::Get()
{
    static DlgVisitorPropCollectorFactory sFactory;
    return sFactory;
}

Ptr<DlgContextVisitor> DlgVisitorPropCollectorFactory::Create()
{
    return Ptr<DlgContextVisitor>(new DlgVisitorPropCollector());
}
