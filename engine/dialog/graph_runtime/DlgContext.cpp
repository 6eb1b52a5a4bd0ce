/*
 * Holds what one run of a dialog graph carries with it: the graph handle, the property sets, the
 * request queue and the visitors. A context made from another shares its counted holders, which go
 * when the last context using them lets go. Visitors are made by factories, kept here and applied
 * to a target context, which may be this one. How often each node has run is stored in the
 * instance properties, not in the context, so contexts over the same properties see the same
 * counts.
 */
#include "dialog/graph_runtime/DlgContext.h"

#include "dialog/graph/DlgContextVisitor.h"
#include "dialog/graph/DlgManager.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "resources/PropertySet.h"

#include <vector>

DlgContext::DlgContext() = default;

// The copy keeps the creator's number, and its visitors are the same objects, not new ones. A null
// creator leaves a default context.
DlgContext::DlgContext(const DlgContext* creator)
{
    if (creator == nullptr)
        return;
    miUniqueID = creator->miUniqueID;
    mpInstanceProps = creator->mpInstanceProps;
    mpSharedProps = creator->mpSharedProps;
    // Pairs with the Release in the destructor; without it the first context to go would free the
    // properties under the others.
    if (mpSharedProps != nullptr)
        ++mpSharedProps->mCount;
    mpRequests = creator->mpRequests;
    if (mpRequests != nullptr)
        ++mpRequests->mCount;
    mExecutionMode = creator->mExecutionMode;
    mhDlg = creator->mhDlg;
    mVisitors = creator->mVisitors;
}

DlgContext::DlgContext(const Handle<Dlg>& dlg, int32_t mode, UID::Generator* generator, PropertySet* instanceProps)
    : mhDlg(dlg), mExecutionMode(mode)
{
    miUniqueID = generator != nullptr ? generator->GetNextUniqueID(true) : DlgManager::Get()->GenerateContextID();
    // Without properties of its own the run uses the global dialog state. The check below only
    // warns; the context works either way.
    mpInstanceProps = instanceProps != nullptr ? instanceProps : GetAllDlgStateProps().GetObject();
    mpSharedProps = new DlgCountedHolder<PropertySet>(false);
    mpRequests = new DlgCountedHolder<DlgRequestQueue>(true);
    if (mpInstanceProps == nullptr || !mpInstanceProps->mPropertyFlags.Test(PropertySet::eRuntimeSet))
        ConsoleLine(0, nullptr) << "Warning, DlgContext created with instance properties not flagged as runtime "
                                   "props.  Dialog using this context will not affect save games.";
}

DlgContext::~DlgContext()
{
    // The visitors are let go first, while the graph handle, requests and properties are still in
    // place.
    mVisitors.clear();
    mhDlg = Handle<Dlg>();
    Release(mpRequests);
    Release(mpSharedProps);
    mpInstanceProps = nullptr;
}

template <class T>
void DlgContext::Release(DlgCountedHolder<T>*& holder)
{
    // With two contexts sharing a holder, the first release takes the count from 2 to 1 and keeps
    // it, the second deletes it. The caller's pointer is cleared in both cases.
    if (holder != nullptr && --holder->mCount <= 0)
        delete holder;
    holder = nullptr;
}

[[gnu::noinline]] void DlgContext::Release(int delta)
{
    mRefCount += delta;
    // A delta of 0 never deletes, so a context nobody has counted yet survives it. After a release
    // that reaches 0 the object is gone and must not be touched.
    if (mRefCount == 0 && delta != 0)
        delete this;
}

void DlgContext::UseOwnRequests()
{
    // Contexts that shared the old queue keep it with its requests; nothing is carried over to the
    // new one.
    Release(mpRequests);
    mpRequests = new DlgCountedHolder<DlgRequestQueue>(true);
}

Ptr<DlgContextVisitor> DlgContext::AddVisitor(DlgContextVisitorFactory& factory)
{
    Ptr<DlgContextVisitor> visitor = factory.Create();
    if (visitor != nullptr)
        mVisitors.insert(visitor);
    return visitor;
}

void DlgContext::ApplyVisitors(DlgContext* target)
{
    if (target == nullptr || mVisitors.empty())
        return;
    // A visitor may drop the last outside reference to the target or to itself. A target that
    // nobody counts yet belongs to its caller and is not counted here either, or the release
    // would free it.
    Ptr<DlgContext> heldTarget;
    if (target->mRefCount > 0)
        heldTarget = target;
    // A run has one visitor or two: those are held without a heap request.
    if (mVisitors.size() == 1) {
        // Held by a copy, since Accept may change mVisitors and destroy the element.
        const Ptr<DlgContextVisitor> visitor = *mVisitors.begin();
        target->Accept(*visitor);
        return;
    }
    // A snapshot, because a visitor that adds or removes visitors would upset iteration over the
    // set itself. Visitors added meanwhile aren't applied in this round.
    const std::vector<Ptr<DlgContextVisitor>> visitors(mVisitors.begin(), mVisitors.end());
    for (const Ptr<DlgContextVisitor>& visitor : visitors)
        target->Accept(*visitor);
}

void DlgContext::RunVisitors()
{
    ApplyVisitors(this);
    mbVisitorsRun = true;
}

DlgContext::ExecutionCountMap* DlgContext::GetExecutionCountMap(PropertySet* props)
{
    if (props == nullptr)
        return nullptr;
    static const Symbol key(kExecutionCountMapKey);
    MetaClassDescription* type = ::GetMetaClassDescription<ExecutionCountMap>();
    PropertySet::KeyInfo* info = props->GetKeyInfo(key, false, true);
    // The first use stores an empty map and looks it up again, so the pointer returned leads to
    // the stored map, not to the temporary.
    if (info == nullptr) {
        props->SetKeyValue(key, ExecutionCountMap());
        info = props->GetKeyInfo(key, false, false);
    }
    // A key of another type (a damaged save) is left alone rather than misread.
    if (info == nullptr || info->GetValueType() != type)
        return nullptr;
    return static_cast<ExecutionCountMap*>(info->GetValue());
}

DlgContext::ExecutionCountMap* DlgContext::GetExecutionCountMap()
{
    return GetExecutionCountMap(mpInstanceProps);
}

void DlgContext::RecordExecution(const DlgObjID& id)
{
    // A missing entry starts at 0, so the first execution records 1. Without a usable map the
    // execution goes uncounted.
    if (ExecutionCountMap* counts = GetExecutionCountMap())
        ++(*counts)[id];
}

int DlgContext::GetExecutionCount(const DlgObjID& id)
{
    ExecutionCountMap* counts = GetExecutionCountMap();
    if (counts == nullptr)
        return 0;
    // Asking about a node that never ran adds no entry for it, though the map itself may be
    // created by the call above.
    const auto found = counts->find(id);
    return found != counts->end() ? found->second : 0;
}

void DlgContext::ResetExecutionCount(ExecutionCountMap* counts, const DlgObjID& id)
{
    // Erasing the entry makes the count read 0 again.
    if (counts != nullptr)
        counts->erase(id);
}

String DlgContext::GetName() const
{
    return String("DlgContext") + String::ConstructFromInt(miUniqueID);
}

PropertySet* DlgContext::GetSharedProps() const
{
    if (mpSharedProps == nullptr)
        return nullptr;
    // Created on first request inside the shared holder, so contexts made from one another get the
    // same set whichever asks first.
    if (mpSharedProps->mpObject == nullptr)
        mpSharedProps->mpObject = std::make_unique<PropertySet>();
    return mpSharedProps->mpObject.get();
}

Dlg* DlgContext::GetDlg() const
{
    return mhDlg.GetObject();
}
